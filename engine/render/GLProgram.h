#pragma once
// A GLSL ES 1.00 shader program. Sources get "#version 100" (and, for the
// fragment stage, a default float precision) put in front unless they start
// with their own #version line. The standard attributes are bound to fixed
// locations before every link, so any program draws the renderer's vertices.
//
// The GL work goes through a GLProgramBackend that the GL renderer installs
// while its context is current. Without one (the null renderer, or a program
// made before the context exists) the sources are kept and the program is
// compiled and linked by the backend the first time it is used; failures are
// then logged once and the renderer draws with its default program instead.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/Ref.h"

namespace ke {

class GLProgramBackend {
public:
    virtual ~GLProgramBackend() = default;
    // Handles are 0 on failure; `log` receives the driver's info log.
    virtual uint32_t compileShader(bool fragment, const std::string& source, std::string& log) = 0;
    virtual uint32_t createProgram(uint32_t vertexShader, uint32_t fragmentShader) = 0;
    virtual void bindAttribLocation(uint32_t program, unsigned index, const std::string& name) = 0;
    virtual bool linkProgram(uint32_t program, std::string& log) = 0;
    // -1 when the program has no active uniform of that name.
    virtual int getUniformLocation(uint32_t program, const char* name) = 0;
    // Points a sampler uniform at a texture unit (uses the program).
    virtual void setSamplerUnit(uint32_t program, int location, int unit) = 0;
    virtual void deleteShader(uint32_t shader) = 0;
    virtual void deleteProgram(uint32_t program) = 0;
};

class GLProgram : public Ref {
public:
    static const char* ATTRIBUTE_NAME_POSITION;   // "a_position"
    static const char* ATTRIBUTE_NAME_COLOR;      // "a_color"
    static const char* ATTRIBUTE_NAME_TEX_COORD;  // "a_texCoord"
    enum { VERTEX_ATTRIB_POSITION = 0, VERTEX_ATTRIB_COLOR = 1, VERTEX_ATTRIB_TEX_COORD = 2 };
    static const char* UNIFORM_NAME_MVP_MATRIX;  // "u_MVPMatrix", mat4: points -> clip space
    static const char* UNIFORM_NAME_SAMPLER;     // "u_texture", sampler2D on unit 0
    static const char* SHADER_NAME_POSITION_TEXTURE_COLOR;
    static const char* SHADER_NAME_POSITION_COLOR;

    // Files are found through the search paths. nullptr (logged) when a file
    // is missing or empty, or when a backend is installed and compiling or
    // linking fails. The result is linked and its uniforms are set up.
    static GLProgram* createWithFilenames(const std::string& vertexFile, const std::string& fragmentFile);
    static GLProgram* createWithByteArrays(const char* vertexSource, const char* fragmentSource);

    bool initWithFilenames(const std::string& vertexFile, const std::string& fragmentFile);
    bool initWithByteArrays(const char* vertexSource, const char* fragmentSource);
    ~GLProgram() override;

    // Takes effect at the next link. The standard three are always bound.
    void bindAttribLocation(const std::string& attributeName, unsigned index);
    // Links what was compiled. false (logged) when the backend refuses; true
    // without a backend (the link happens with the first use).
    bool link();
    // Looks up the standard uniforms and points the sampler at unit 0.
    void updateUniforms();

    // ---- for the renderer backend --------------------------------------
    // Compiles and links now if that was deferred. false when it failed
    // (logged once) or there is no backend.
    bool ensureBuilt();
    bool isBuilt() const { return _program != 0; }
    bool hasFailed() const { return _failed; }
    uint32_t getProgramHandle() const { return _program; }
    int getMVPMatrixLocation() const { return _mvpLocation; }
    int getSamplerLocation() const { return _samplerLocation; }
    int getUniformLocation(const char* name) const;
    // The matrix last loaded into u_MVPMatrix, so the renderer sets it only
    // when the projection changes.
    float* lastMVP() { return _lastMVP; }
    // What the program was made from, with the prefixes in front.
    const std::string& getVertexSource() const { return _vertexSource; }
    const std::string& getFragmentSource() const { return _fragmentSource; }
    // The context that held the handles is gone: forget them (no GL calls),
    // so that the next use builds the program again.
    void forgetHandles();
    // The same for every program alive.
    static void forgetAllHandles();
    // In a new context: builds again every program that was built in the
    // lost one, so that the first frame compiles nothing.
    static void rebuildForgotten();

    // Not owned; nullptr when no GL context is current.
    static void setBackend(GLProgramBackend* backend);
    static GLProgramBackend* getBackend();

private:
    GLProgram();
    bool compile();
    bool linkNow();
    void releaseHandles();

    std::string _vertexSource, _fragmentSource;
    std::string _description;  // file names or "byte arrays", for log lines
    std::vector<std::pair<std::string, unsigned>> _attributes;
    uint32_t _vertexShader = 0, _fragmentShader = 0, _program = 0;
    int _mvpLocation = -1, _samplerLocation = -1;
    bool _linkRequested = false;
    bool _failed = false;
    bool _builtInLostContext = false;
    float _lastMVP[16] = {};
};

}  // namespace ke
