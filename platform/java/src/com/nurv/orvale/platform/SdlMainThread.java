package com.nurv.orvale.platform;

/**
 * Plays the part of SDL's Android activity: runs a library's SDL_main on a Java thread of its own
 * ("SDLThread"), with argv[0] "app_process" followed by the given arguments, as SDL does.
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
        return result;
    }

    private static native int nativeRunMain(String libraryPath, String function, String[] arguments);
}
