#pragma once
// The game's typed front end to the engine's key-value store. Game keys are
// "KettleRockGlide_" + name. Scores travel as signed 64-bit values but the
// store keeps them in its 32-bit int slot: the low 32 bits are written and
// the stored int is sign-extended on reading. Every setter hands its change to
// the store's writer before it returns (ke::UserDefault::apply: the frame
// never waits for the disk); the change is on disk once the store's flush()
// has returned, which going to the background and the process's exit wait
// for. Inside a store batch (ke::UserDefault::Batch) the batch's end hands
// the one write over.
#include <string>

class PrivateUserDefault {
public:
    PrivateUserDefault() = delete;

    // ---- keys ---------------------------------------------------------------
    static std::string getKeyName(const std::string& name);
    // `pattern` holds one integer conversion ("BestScore_Point_%d").
    static std::string getKeyName(const char* pattern, int n);

    // ---- generic layer: full keys, the default answers an absent key -------
    static std::string getValue(const std::string& key, const std::string& defaultValue);
    static std::string getValue(const std::string& key, const char* defaultValue);
    static bool getValue(const std::string& key, bool defaultValue);
    static long long getValue(const std::string& key, long long defaultValue);
    static int getValue(const std::string& key, int defaultValue);
    static float getValue(const std::string& key, float defaultValue);

    // A string is stored up to its first NUL byte.
    static void setValue(const std::string& key, const std::string& value);
    static void setValue(const std::string& key, const char* value);
    static void setValue(const std::string& key, bool value);
    static void setValue(const std::string& key, long long value);
    static void setValue(const std::string& key, int value);
    static void setValue(const std::string& key, float value);

    // ---- named accessors --------------------------------------------------
    // Finished runs so far.
    static int getPlayCount();
    static void setPlayCount(int count);
    // One more finished run: stores the count and answers it, held within
    // 1..INT_MAX whatever the file held.
    static int countPlay();
    // When the maker's app list was last opened, seconds since the epoch
    // truncated to 32 bits.
    static int getLastViewDateMoreApps();
    static void setLastViewDateMoreApps(int seconds);
    // Default true. The live sound switches are SoundManager's own keys.
    static bool getSound();
    static void setSound(bool on);
    static long long getCurrentScore();
    static void setCurrentScore(long long score);
    // rank 1..3, 1 the best; metres.
    static long long getNormalBestScore(int rank);
    static void setNormalBestScore(int rank, long long score);
    static long long getPremiumBestScore(int rank);
    static void setPremiumBestScore(int rank, long long score);
    static int getCurrentStage();
    static void setCurrentStage(int stage);
    static int getUnlockedStage();
    static void setUnlockedStage(int stage);
    static int getSelectionMode();
    static void setSelectionMode(int mode);
};
