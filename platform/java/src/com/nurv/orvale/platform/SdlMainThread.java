package com.nurv.orvale.platform;

import android.view.Surface;
import com.nurv.orvale.engine.renpy.NativeRenPy;

/**
 * Plays the part of SDL's Android activity: runs a library's SDL_main on a Java thread of its own
 * ("SDLThread"), with argv[0] "app_process" followed by the given arguments, as SDL does, and
 * gives the session's window focus as Android does: gained when the surface is ready, lost on
 * pause, gained again on resume.
 */
public final class SdlMainThread {
    private final Thread thread;
    /** Written once by the SDL thread before it ends; read after join. */
    private volatile int result = -1;

    public SdlMainThread(String libraryPath, String function, String[] arguments) {
        String[] copy = arguments == null ? new String[0] : arguments.clone();
        thread = new Thread(() -> result = nativeRunMain(libraryPath, function, copy), "SDLThread");
    }

    public void start() {
        thread.start();
    }

    /** Waits up to timeoutMillis (0 waits for ever); true when the thread has ended. */
    public boolean join(long timeoutMillis) throws InterruptedException {
        thread.join(timeoutMillis);
        return !thread.isAlive();
    }

    /** The function's result, or -1 when the library or function could not be found. */
    public int result() {
        if (thread.isAlive() || thread.getState() == Thread.State.NEW) {
            throw new IllegalStateException("SDLThread has not ended");
        }
        nativeJoined();
        return result;
    }

    /** Hands the surface to the engine and gives its window focus. */
    public static boolean surfaceReady(Surface surface, int width, int height, int orientation) {
        NativeRenPy.surface(surface, width, height, orientation);
        return windowFocusChanged(true);
    }

    /** The activity pauses: its window loses focus, then the engine takes its pause step. */
    public static boolean pause() {
        boolean inPlace = windowFocusChanged(false);
        NativeRenPy.lifecycle(2, 0, 0);
        return inPlace;
    }

    /** The activity resumes: the engine takes its resume step, then the window has focus again. */
    public static boolean resume() {
        NativeRenPy.lifecycle(3, 0, 0);
        return windowFocusChanged(true);
    }

    /**
     * The activity's window focus, as onWindowFocusChanged reports it. False when SDL's focus
     * queries do not reach the activity (its library was loaded after SDL's), so that a caller
     * learns at once that the window will not get focus.
     */
    public static boolean windowFocusChanged(boolean hasFocus) {
        return nativeWindowFocusChanged(hasFocus);
    }

    private static native boolean nativeWindowFocusChanged(boolean hasFocus);

    /**
     * Orders what the ended SDL thread wrote natively before what the caller reads next, in a way
     * native tools see (a thread sanitizer does not see Thread.join).
     */
    private static native void nativeJoined();

    private static native int nativeRunMain(String libraryPath, String function, String[] arguments);
}
