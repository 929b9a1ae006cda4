package jp.quorvalent.KettleRockGlide;

import android.content.res.AssetManager;

/**
 * The host's GLSurfaceView renderer as the native library sees it: every native is static, called on the
 * GL thread (see the README's Android section for when).
 */
public final class GameRenderer {
    private GameRenderer() {}

    public static native void nativeAppInit();
    public static native void nativeSurfaceCreated();
    public static native void nativeInit(int width, int height, String filesDir, AssetManager assets);
    public static native void nativeRender();
    public static native void nativeOnPause();
    public static native void nativeOnResume();
    public static native void nativeTouchesBegin(int id, float x, float y);
    public static native void nativeTouchesEnd(int id, float x, float y);
    public static native void nativeTouchesMove(int[] ids, float[] xs, float[] ys);
    public static native void nativeTouchesCancel(int[] ids, float[] xs, float[] ys);
}
