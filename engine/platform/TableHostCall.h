#pragma once
// Host-call backend of the desktop build: C++ handlers stand in for the
// host's Java methods, registered by class path, method name and signature.
// Unknown methods answer found == false (logged once per method); arguments
// that do not fit the signature are refused the same way.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/HostCall.h"

namespace ke {

class TableHostCall : public HostCallService {
public:
    using Handler = std::function<HostResult(const std::vector<HostArg>&)>;

    // Replaces any handler of the same method. The answer's found flag is set
    // for the handler.
    void registerHandler(const std::string& classPath, const std::string& method,
                         const std::string& signature, Handler handler);
    void unregisterHandler(const std::string& classPath, const std::string& method,
                           const std::string& signature);

    bool hasStaticMethod(const char* classPath, const char* method, const char* signature) override;
    HostResult callStatic(const char* classPath, const char* method, const char* signature,
                          const std::vector<HostArg>& args) override;

private:
    std::map<std::string, Handler> _handlers;  // by class.method+signature
};

}  // namespace ke
