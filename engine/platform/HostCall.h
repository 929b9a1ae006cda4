#pragma once
// Calls out to the host application: static methods named by class path
// ("a/b/C"), method name and JNI signature ("(ILjava/lang/String;)Z"). The
// answer's type follows the signature's return type: V (nothing), Z (bool),
// Ljava/lang/String; (string). "Not found" is an ordinary answer
// (found == false), never a crash; each backend logs it once per method.
//
// Backends: JniHostCall (Android, and the desktop JDK in tests),
// TableHostCall (C++ handlers, desktop), RecordingHostCall (tests).
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace ke {

struct HostArg {
    enum class Type { Int, Long, Float, Bool, String };
    Type type = Type::Int;
    int64_t i = 0;  // Int and Long
    float f = 0;
    bool b = false;
    std::string s;

    static HostArg Int(int v);
    static HostArg Long(int64_t v);
    static HostArg Float(float v);
    static HostArg Bool(bool v);
    static HostArg String(const std::string& v);
    bool operator==(const HostArg& o) const;
    bool operator!=(const HostArg& o) const { return !(*this == o); }
};

struct HostResult {
    bool found = false;
    bool boolValue = false;
    std::string stringValue;
};

class HostCallService {
public:
    // Never null: until a platform installs a backend, nothing is found.
    static HostCallService* getInstance();
    // Takes ownership and deletes the previous one; nullptr goes back to the
    // service where nothing is found.
    static void setInstance(HostCallService* service);

    virtual ~HostCallService();
    virtual bool hasStaticMethod(const char* classPath, const char* method, const char* signature) = 0;
    virtual HostResult callStatic(const char* classPath, const char* method, const char* signature,
                                  const std::vector<HostArg>& args) = 0;

    // The signature's return type: 'V', 'Z', 'I', 'J', 'F', 'L' (an object,
    // e.g. a string) ... or 0 when the signature is malformed.
    static char returnTypeOf(const char* signature);
    // Whether the arguments match the signature's parameters one for one
    // (I Int, J Long, F Float, Z Bool, Ljava/lang/String; String). `why` says
    // what differs.
    static bool argumentsMatch(const char* signature, const std::vector<HostArg>& args,
                               std::string* why = nullptr);

protected:
    // Logs "<class>.<method><signature> not found" the first time only.
    void logMissingOnce(const char* classPath, const char* method, const char* signature);

private:
    std::set<std::string> _missingLogged;
};

}  // namespace ke
