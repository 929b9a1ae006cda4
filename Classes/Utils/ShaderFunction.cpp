#include "Utils/ShaderFunction.h"

#include <string>

#include "assets/FileUtils.h"
#include "render/GLProgram.h"
#include "scene/Sprite.h"

namespace {

// The shader files sit in their own folder of the resources, which the
// search paths set at launch leave out; that folder is tried after them.
std::string shaderFile(const char* name) {
    ke::FileUtils* files = ke::FileUtils::getInstance();
    if (files->isFileExist(name)) return name;
    const std::string inFolder = std::string("shaders/") + name;
    return files->isFileExist(inFolder) ? inFolder : std::string(name);
}

}  // namespace

void ShaderFunction::graySprite(ke::Sprite* sprite) {
    if (!sprite) return;
    ke::GLProgram* program =
        ke::GLProgram::createWithFilenames(shaderFile("gray.vsh"), shaderFile("gray.fsh"));
    if (!program) return;
    program->bindAttribLocation(ke::GLProgram::ATTRIBUTE_NAME_POSITION,
                                ke::GLProgram::VERTEX_ATTRIB_POSITION);
    program->bindAttribLocation(ke::GLProgram::ATTRIBUTE_NAME_COLOR, ke::GLProgram::VERTEX_ATTRIB_COLOR);
    program->bindAttribLocation(ke::GLProgram::ATTRIBUTE_NAME_TEX_COORD,
                                ke::GLProgram::VERTEX_ATTRIB_TEX_COORD);
    if (!program->link()) return;
    program->updateUniforms();
    // The program is autoreleased: once the pool drains the sprite owns it.
    sprite->setGLProgram(program);
}
