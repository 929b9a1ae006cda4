package kettletest;

import jp.co.morvic.Incentive.IncentiveManager;
import jp.quorvalent.GameUtils.Rewards.HintHelper;
import jp.quorvalent.GameUtils.Rewards.TwitterRewardHelper;
import jp.quorvalent.KettleRockGlide.KettleRockGlide;

/** Plays the host's side of the in-calls: Java code calling the library's natives. */
public final class HostDriver {
    private HostDriver() {}

    /** Loads the library for the application class loader, as an app's System.load would. */
    public static void loadLibrary(String absolutePath) { System.load(absolutePath); }

    public static float windowSizeX() { return KettleRockGlide.windowSizeX(); }
    public static float windowSizeY() { return KettleRockGlide.windowSizeY(); }
    public static void permissionResult(boolean granted) {
        KettleRockGlide.requestPermissionsResultExternalStorage(granted);
    }
    public static void videoCompleted(boolean completed) { IncentiveManager.videoAdCompleted(completed); }
    public static void hintCompleted(boolean achieved) { HintHelper.hintNormCompleted(achieved); }
    public static void tweetCompleted(boolean done) { TwitterRewardHelper.tweetCompleted(done); }

    /** The in-calls as a UI thread makes them: on a Java thread of their own, waited for. */
    public static void fromAnotherThread(boolean value) throws InterruptedException {
        Thread ui = new Thread(() -> {
            KettleRockGlide.requestPermissionsResultExternalStorage(value);
            IncentiveManager.videoAdCompleted(value);
            HintHelper.hintNormCompleted(value);
            windowSizeFromAnotherThread = KettleRockGlide.windowSizeY();
        });
        ui.start();
        ui.join();
    }
    public static float windowSizeFromAnotherThread;

    /** Threads the VM knows, natively attached ones included. */
    public static int liveThreads() { return Thread.getAllStackTraces().size(); }

    public static ClassLoader appClassLoader() { return HostDriver.class.getClassLoader(); }
}
