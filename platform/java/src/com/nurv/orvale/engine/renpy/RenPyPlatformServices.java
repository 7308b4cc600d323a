package com.nurv.orvale.engine.renpy;

import android.os.ParcelFileDescriptor;
import java.io.IOException;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;

/**
 * Stands in for the application's platform services, the static methods the engine bridge calls
 * up into. Every method logs its call, throws when told to, and answers either a scripted value or
 * what a phone would plausibly answer. Tests script it through answer, throwOn, calls and reset.
 *
 * Any thread may call any method. LOCK guards answers, failures, calls, videos and nextVideoHandle;
 * it is the only lock here and is not held while a ParcelFileDescriptor is closed.
 */
public final class RenPyPlatformServices {
    private static final Object LOCK = new Object();

    /** Result type of every method by name, boxed; Void for methods without a result. */
    private static final Map<String, Class<?>> RESULT_TYPES = resultTypes();

    private static final Map<String, Object> answers = new HashMap<>();
    private static final Map<String, String> failures = new HashMap<>();
    private static final List<String> calls = new ArrayList<>();
    /** Descriptors handed over by videoCreate, owned here until videoStop or reset. */
    private static final Map<Long, ParcelFileDescriptor> videos = new HashMap<>();
    private static long nextVideoHandle = 1;

    private RenPyPlatformServices() {}

    // ---- Scripting, for tests ----

    /**
     * From now on the method answers value (null only for methods answering a String). Throws
     * IllegalArgumentException for an unknown method, a method without a result or a value of
     * the wrong type.
     */
    public static void answer(String method, Object value) {
        Class<?> type = RESULT_TYPES.get(method);
        if (type == null || type == Void.class) {
            throw new IllegalArgumentException(method + " has no result to script");
        }
        if (value == null ? type != String.class : !type.isInstance(value)) {
            throw new IllegalArgumentException(
                    method + " answers " + type.getSimpleName() + ", not " + describe(value));
        }
        synchronized (LOCK) {
            answers.put(method, value);
        }
    }

    /** From now on the method throws a RuntimeException with message after logging its call. */
    public static void throwOn(String method, String message) {
        if (!RESULT_TYPES.containsKey(method)) {
            throw new IllegalArgumentException("no method " + method);
        }
        synchronized (LOCK) {
            failures.put(method, message);
        }
    }

    /** The calls so far, oldest first, each as name(arguments), strings in double quotes. */
    public static String[] calls() {
        synchronized (LOCK) {
            return calls.toArray(new String[0]);
        }
    }

    public static void clearCalls() {
        synchronized (LOCK) {
            calls.clear();
        }
    }

    /** Back to the defaults: no answers, no failures, no calls; held video descriptors are closed. */
    public static void reset() {
        List<ParcelFileDescriptor> held;
        synchronized (LOCK) {
            answers.clear();
            failures.clear();
            calls.clear();
            held = new ArrayList<>(videos.values());
            videos.clear();
            nextVideoHandle = 1;
        }
        held.forEach(RenPyPlatformServices::closeQuietly);
    }

    // ---- The up-calls ----

    public static String showGameDialog(String request) {
        return (String) enter("showGameDialog", "", request);
    }

    public static boolean openUrl(String url) {
        return (Boolean) enter("openUrl", true, url);
    }

    public static boolean speak(String text) {
        return (Boolean) enter("speak", true, text);
    }

    public static void stopSpeech() {
        enter("stopSpeech", null);
    }

    public static String preferredLocale() {
        return (String) enter("preferredLocale", "en-US");
    }

    /** 0 phone, as the device idiom codes go. */
    public static int deviceIdiom() {
        return (Integer) enter("deviceIdiom", 0);
    }

    public static double displayDpi() {
        return (Double) enter("displayDpi", 320.0);
    }

    public static void updateCursor(float x, float y, boolean visible) {
        enter("updateCursor", null, x, y, visible);
    }

    public static boolean setTextInput(boolean active) {
        return (Boolean) enter("setTextInput", true, active);
    }

    public static void reportViewport(int width, int height, int x, int y, int rectWidth, int rectHeight) {
        enter("reportViewport", null, width, height, x, y, rectWidth, rectHeight);
    }

    public static boolean activityFocused() {
        return (Boolean) enter("activityFocused", true);
    }

    public static boolean activityPaused() {
        return (Boolean) enter("activityPaused", false);
    }

    public static boolean isSpeaking() {
        return (Boolean) enter("isSpeaking", false);
    }

    public static boolean haptic(double seconds) {
        return (Boolean) enter("haptic", true, seconds);
    }

    public static void firstFrame() {
        enter("firstFrame", null);
    }

    public static void wakelock(boolean on) {
        enter("wakelock", null, on);
    }

    /**
     * Takes ownership of descriptor when the answer is a positive handle (the default answer is
     * the next free handle); otherwise the caller keeps it.
     */
    public static long videoCreate(ParcelFileDescriptor descriptor, long offset, long length) {
        ParcelFileDescriptor replaced;
        long handle;
        synchronized (LOCK) {
            handle = (Long) enter("videoCreate", nextVideoHandle, descriptor, offset, length);
            if (handle <= 0 || descriptor == null) {
                return handle;
            }
            nextVideoHandle = Math.max(nextVideoHandle, handle + 1);
            replaced = videos.put(handle, descriptor);
        }
        if (replaced != null && replaced != descriptor) {
            closeQuietly(replaced);
        }
        return handle;
    }

    /** 1 while the handle's video is held (playing), 0 otherwise. */
    public static int videoState(long handle) {
        synchronized (LOCK) {
            return (Integer) enter("videoState", videos.containsKey(handle) ? 1 : 0, handle);
        }
    }

    /** No error text unless scripted. */
    public static String videoError(long handle) {
        return (String) enter("videoError", null, handle);
    }

    public static void videoStop(long handle) {
        ParcelFileDescriptor held;
        synchronized (LOCK) {
            enter("videoStop", null, handle);
            held = videos.remove(handle);
        }
        if (held != null) {
            closeQuietly(held);
        }
    }

    // ---- Shared ----

    /** Logs the call, throws when told to, and answers the scripted value or fallback. */
    private static Object enter(String method, Object fallback, Object... arguments) {
        StringBuilder line = new StringBuilder(method).append('(');
        for (int i = 0; i < arguments.length; i++) {
            line.append(i == 0 ? "" : ", ").append(describe(arguments[i]));
        }
        line.append(')');
        synchronized (LOCK) {
            calls.add(line.toString());
            String failure = failures.get(method);
            if (failure != null) {
                throw new RuntimeException(failure);
            }
            return answers.containsKey(method) ? answers.get(method) : fallback;
        }
    }

    private static String describe(Object value) {
        return value instanceof String ? "\"" + value + "\"" : String.valueOf(value);
    }

    private static void closeQuietly(ParcelFileDescriptor descriptor) {
        try {
            descriptor.close();
        } catch (IOException ignored) {
            // A descriptor that cannot be closed is gone either way.
        }
    }

    private static Map<String, Class<?>> resultTypes() {
        Map<String, Class<?>> types = new HashMap<>();
        types.put("showGameDialog", String.class);
        types.put("openUrl", Boolean.class);
        types.put("speak", Boolean.class);
        types.put("stopSpeech", Void.class);
        types.put("preferredLocale", String.class);
        types.put("deviceIdiom", Integer.class);
        types.put("displayDpi", Double.class);
        types.put("updateCursor", Void.class);
        types.put("setTextInput", Boolean.class);
        types.put("reportViewport", Void.class);
        types.put("activityFocused", Boolean.class);
        types.put("activityPaused", Boolean.class);
        types.put("isSpeaking", Boolean.class);
        types.put("haptic", Boolean.class);
        types.put("firstFrame", Void.class);
        types.put("wakelock", Void.class);
        types.put("videoCreate", Long.class);
        types.put("videoState", Integer.class);
        types.put("videoError", String.class);
        types.put("videoStop", Void.class);
        return Map.copyOf(types);
    }
}
