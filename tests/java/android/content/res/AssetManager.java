package android.content.res;

/** Stands in for the platform's asset manager, so that the renderer's natives declare the type the phone passes. */
public final class AssetManager {
    private AssetManager() {}
}
