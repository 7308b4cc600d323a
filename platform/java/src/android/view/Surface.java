package android.view;

import java.util.concurrent.atomic.AtomicLong;

/**
 * Stands in for Android's drawing surface. The native window stand-in reads these fields through
 * JNI: the size it reports, whether the surface is still usable, and an id that tells surfaces apart.
 */
public final class Surface {
    private static final AtomicLong NEXT_ID = new AtomicLong(1);

    public final long id = NEXT_ID.getAndIncrement();
    public final int width;
    public final int height;
    /** Cleared by release() on any thread; read by native code on others. */
    public volatile boolean valid = true;

    public Surface(int width, int height) {
        this.width = width;
        this.height = height;
    }

    public void release() {
        valid = false;
    }
}
