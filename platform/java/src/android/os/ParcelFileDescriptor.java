package android.os;

import java.io.IOException;
import java.util.concurrent.atomic.AtomicInteger;

/**
 * Stands in for Android's ParcelFileDescriptor as far as the bridge uses it: fromFd takes a
 * duplicate of a descriptor (the caller keeps its own), close closes that duplicate. The
 * duplicate and close are real system calls in libov_parcel_fd.
 */
public final class ParcelFileDescriptor {
    /** Instances made by fromFd and not yet closed, so tests can see whether one leaked. */
    private static final AtomicInteger OPEN = new AtomicInteger();

    private final int fd;
    private boolean closed; // guarded by this

    private ParcelFileDescriptor(int fd) {
        this.fd = fd;
    }

    public static ParcelFileDescriptor fromFd(int fd) throws IOException {
        ParcelFileDescriptor descriptor = new ParcelFileDescriptor(nativeDup(fd));
        OPEN.incrementAndGet();
        return descriptor;
    }

    public static int openCount() {
        return OPEN.get();
    }

    public int getFd() {
        return fd;
    }

    public synchronized boolean isClosed() {
        return closed;
    }

    /** Closing twice is harmless, as on Android. */
    public synchronized void close() throws IOException {
        if (closed) {
            return;
        }
        closed = true;
        OPEN.decrementAndGet();
        nativeClose(fd);
    }

    @Override
    public String toString() {
        return "ParcelFileDescriptor{fd=" + fd + "}";
    }

    private static native int nativeDup(int fd) throws IOException;

    private static native void nativeClose(int fd) throws IOException;
}
