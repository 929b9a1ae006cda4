#pragma once
// The APK's assets through the NDK's asset manager, read in place: the
// Android implementation of the file source (assets/FileSource.h). The tests
// build it against AssetManagerNdk.h's declarations, over a folder.
#include <jni.h>

#include <memory>

#include "assets/FileSource.h"

struct AAssetManager;

class AssetManagerFileSource : public ke::FileSource {
public:
    // From the host's android.content.res.AssetManager: keeps a global
    // reference to it, so the native manager stays valid while this lives.
    // nullptr (with a log line) when there is none.
    static std::unique_ptr<AssetManagerFileSource> fromJava(JNIEnv* env, jobject assetManager);
    // Over a native manager that the caller keeps valid while this lives.
    explicit AssetManagerFileSource(AAssetManager* manager);
    ~AssetManagerFileSource() override;

protected:
    bool isFileAt(const std::string& name) const override;
    ReadStatus readAt(const std::string& name, std::vector<uint8_t>& out, size_t maxBytes) const override;

private:
    AssetManagerFileSource(JavaVM* vm, jobject javaManager, AAssetManager* manager);

    JavaVM* _vm;
    jobject _javaManager;  // global reference
    AAssetManager* _manager;
};
