package com.nurv.orvale.platform;

/**
 * Loads a native library by absolute path from Java code. System.load binds a library to its
 * caller's class loader, and the JVM resolves a class's natives only in libraries of that class's
 * loader; native code calling System.load directly has no Java caller, so the library would land
 * with the boot loader and the application classes' natives would stay unresolved.
 */
public final class NativeLoader {
    private NativeLoader() {}

    public static void load(String absolutePath) {
        System.load(absolutePath);
    }
}
