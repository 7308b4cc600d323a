package com.nurv.orvale.engine.renpy;

import android.view.Surface;

/**
 * The application's declarations of the engine bridge's natives (libengine_vn). Whoever loads the
 * bridge loads it by path; this class only declares, so the declarations are the whole contract.
 */
public final class NativeRenPy {
    private NativeRenPy() {}

    public static native void prepare(
            String[] roots, String setId, int configFlags, int platformBits, String features, String variant);

    public static native void prepareWithSubstrate(
            String[] roots, String abi, String setId, int configFlags, int platformBits, String features,
            String variant);

    public static native boolean supportsCatalogPayload(
            String abi, String setId, String release, String[] modules, String[] requirements);

    public static native String snapshot();

    public static native void stop();

    public static native void input(
            int type, int index, int code, int modifiers, float x, float y, long timestampMs);

    public static native void text(String text);

    public static native void extended(
            int type, int device, int control, long timestampMs, float value, float x, float y);

    public static native boolean androidKey(int keyCode, boolean down, long timestampMs);

    public static native void lifecycle(int type, int value, long detail);

    public static native void surface(Surface surface, int width, int height, int orientation);

    public static native void surfaceWithGeometry(
            Surface surface, int width, int height, float scale, float inset0, float inset1, float inset2,
            float inset3, int orientation);

    public static native void setAudioVolume(float volume);

    public static native void setKeepAudioInBackground(boolean keep);

    public static native boolean isMuteWithSilentModeEnabled();

    public static native int abiVersion();

    public static native String audioDriverName();
}
