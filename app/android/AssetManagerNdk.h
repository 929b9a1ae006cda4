#pragma once
// The NDK asset-manager calls AssetManagerFileSource makes. On Android they
// are the NDK's own headers; elsewhere they are declared here with the NDK's
// signatures, and the tests implement them over a folder, so the file
// source's paths and errors run in the ordinary test build.
#ifdef __ANDROID__
#include <android/asset_manager.h>
#include <android/asset_manager_jni.h>
#else
#include <jni.h>
#include <sys/types.h>

#include <cstddef>

extern "C" {
struct AAssetManager;
struct AAsset;
enum { AASSET_MODE_UNKNOWN = 0, AASSET_MODE_RANDOM = 1, AASSET_MODE_STREAMING = 2, AASSET_MODE_BUFFER = 3 };
AAssetManager* AAssetManager_fromJava(JNIEnv* env, jobject assetManager);
AAsset* AAssetManager_open(AAssetManager* mgr, const char* filename, int mode);
int AAsset_read(AAsset* asset, void* buf, size_t count);
off64_t AAsset_getLength64(AAsset* asset);
void AAsset_close(AAsset* asset);
}
#endif
