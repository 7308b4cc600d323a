package com.nurv.orvale.tools;

import android.view.Surface;
import com.nurv.orvale.engine.renpy.NativeRenPy;
import com.nurv.orvale.platform.NativeLoader;
import com.nurv.orvale.platform.SdlMainThread;
import java.io.File;
import java.io.FileOutputStream;
import java.io.IOException;
import java.io.PrintStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayDeque;
import java.util.Deque;
import java.util.HashMap;
import java.util.List;
import java.util.Map;

/**
 * The main job in the role of the application and of SDL's activity: prepares a session with its
 * ten roots, runs the bridge's SDL_main on an SDL thread, polls the status snapshot and prints
 * what changes, forwards simple input once the first frame is up, and ends with the outcome.
 *
 * Exit codes: 0 the game finished, 1 it failed, 2 bad arguments, 3 it did not end in time.
 */
public final class PlayGame {
    private static final int STATE_FINISHED = 6;
    private static final int POLL_MILLIS = 20;

    private final Map<String, String> options;
    /**
     * Where the tool reports. prepare sends the process's standard output and error to the
     * session's native-process.log, as on the device, so the report keeps a stream of its own.
     */
    private final PrintStream out = reportStream();
    private long lastStage = -1;
    private long lastStageSequence = -1;
    private long lastProgressSequence = -1;
    private long lastState = -1;
    private long lastInteraction = -1;
    private boolean firstFrameSeen;

    private PlayGame(Map<String, String> options) {
        this.options = options;
    }

    public static void main(String[] args) throws Exception {
        Map<String, String> options = parse(args);
        if (options == null || !options.containsKey("bridge") || !options.containsKey("activity-lib")) {
            System.err.println("usage: PlayGame --bridge <libengine_vn.so> --activity-lib <libov_sdl_activity.so>"
                    + " [--game DIR --engine DIR --python-home DIR --adapters DIR --engine-lib DIR]"
                    + " [--set ID] [--abi ABI] [--session-dir DIR] [--timeout SECONDS] [--flags N]"
                    + " [--features LIST] [--variant TEXT] [--input 'tap:X,Y;key:CODE;text:TEXT;back']"
                    + " [--width W --height H]");
            System.exit(2);
        }
        System.exit(new PlayGame(options).run());
    }

    private int run() throws Exception {
        NativeLoader.load(absolute(options.get("activity-lib")));
        String bridge = absolute(options.get("bridge"));
        NativeLoader.load(bridge);
        int abi = NativeRenPy.abiVersion();
        out.printf("bridge: %s (runtime ABI %d.%d)%n", bridge, abi >>> 16, abi & 0xFFFF);
        if (!options.containsKey("game")) {
            // Nothing to play: the bridge answered, which is all a smoke run asks.
            out.println("snapshot: " + NativeRenPy.snapshot());
            return abi == 0x00010012 ? 0 : 1;
        }

        String[] roots = prepareRoots();
        String pythonAbi = options.get("abi");
        String setId = options.getOrDefault("set", ownSet(pythonAbi));
        int flags = Integer.parseInt(options.getOrDefault("flags", "0"));
        String features = options.getOrDefault("features", "https");
        String variant = options.getOrDefault("variant", "large pc");
        if (pythonAbi != null) {
            NativeRenPy.prepareWithSubstrate(roots, pythonAbi, setId, flags, 0, features, variant);
        } else {
            NativeRenPy.prepare(roots, setId, flags, 0, features, variant);
        }
        out.printf("prepared: set=%s game=%s logs=%s%n", setId, roots[0], roots[5]);

        int width = Integer.parseInt(options.getOrDefault("width", "1280"));
        int height = Integer.parseInt(options.getOrDefault("height", "720"));
        Surface surface = new Surface(width, height);
        NativeRenPy.surface(surface, width, height, width >= height ? 4 : 1);

        SdlMainThread sdl = new SdlMainThread(bridge, "SDL_main", new String[0]);
        sdl.start();
        Deque<String> input = inputSteps();
        long deadline = System.nanoTime() + (long) (Double.parseDouble(options.getOrDefault("timeout", "120")) * 1e9);

        SnapshotJson snapshot = poll();
        while (!snapshot.flag("completed")) {
            if (System.nanoTime() > deadline) {
                out.println("timeout: asking the session to stop");
                NativeRenPy.stop();
                sdl.join(10_000);
                report(poll());
                return 3;
            }
            if (firstFrameSeen && !input.isEmpty()) {
                send(input.removeFirst(), width, height);
            }
            Thread.sleep(POLL_MILLIS);
            snapshot = poll();
        }
        sdl.join(10_000);
        surface.release();
        return report(snapshot);
    }

    private SnapshotJson poll() {
        SnapshotJson s = SnapshotJson.parse(NativeRenPy.snapshot());
        if (s.number("stageSequence") != lastStageSequence && s.number("stage") != 0) {
            lastStageSequence = s.number("stageSequence");
            if (s.number("stage") != lastStage || (s.number("stageFlags") & 8) != 0) {
                out.printf("startup: stage %d %d/%d flags %d%n", s.number("stage"), s.number("stageDone"),
                        s.number("stageTotal"), s.number("stageFlags"));
            }
            lastStage = s.number("stage");
        }
        if (s.flag("firstFrame") && !firstFrameSeen) {
            firstFrameSeen = true;
            out.println("first frame");
        }
        if (s.number("progressSequence") != lastProgressSequence && s.number("progressStatus") != 0) {
            lastProgressSequence = s.number("progressSequence");
            out.printf("progress: status %d seen %d of %d%n", s.number("progressStatus"), s.number("seen"),
                    s.number("total"));
        }
        if (s.number("interaction") != lastInteraction) {
            lastInteraction = s.number("interaction");
            out.printf("interaction: flags %d%n", lastInteraction);
        }
        List<String> logs = s.strings("logs");
        for (String line : logs) {
            out.println("log: " + line);
        }
        // Last, so that what led to a new state is printed before it.
        long state = s.number("state");
        if (state != lastState) {
            out.printf("state: %d%s%n", state, state == 5 ? " (reason " + s.number("reason") + ")" : "");
            lastState = state;
        }
        return s;
    }

    private int report(SnapshotJson s) {
        long state = s.number("state");
        if (state == STATE_FINISHED) {
            out.printf("outcome: finished (frames presented: %d)%n", s.number("presentedFrames"));
            return 0;
        }
        out.printf("outcome: failed in state %d: %s%n", state, s.string("error"));
        return 1;
    }

    private void send(String step, int width, int height) {
        long now = System.currentTimeMillis();
        out.println("input: " + step);
        if (step.startsWith("tap:")) {
            String[] xy = step.substring(4).split(",");
            float x = Float.parseFloat(xy[0]);
            float y = Float.parseFloat(xy[1]);
            NativeRenPy.input(1, 0, 0, 0, x, y, now);
            NativeRenPy.input(3, 0, 0, 0, x, y, now + 1);
        } else if (step.startsWith("key:")) {
            int code = Integer.parseInt(step.substring(4));
            NativeRenPy.input(5, 0, code, 0, 0f, 0f, now);
            NativeRenPy.input(6, 0, code, 0, 0f, 0f, now + 1);
        } else if (step.startsWith("text:")) {
            NativeRenPy.text(step.substring(5));
        } else if (step.equals("back")) {
            NativeRenPy.androidKey(4, true, now);
            NativeRenPy.androidKey(4, false, now + 1);
        } else if (step.equals("stop")) {
            NativeRenPy.stop();
        }
    }

    private Deque<String> inputSteps() {
        Deque<String> steps = new ArrayDeque<>();
        for (String step : options.getOrDefault("input", "tap:0.5,0.5").split(";")) {
            if (!step.isBlank()) {
                steps.add(step.trim());
            }
        }
        return steps;
    }

    /** The ten roots by index; the writable ones are made under the session directory. */
    private String[] prepareRoots() throws IOException {
        Path session = options.containsKey("session-dir")
                ? Files.createDirectories(Path.of(options.get("session-dir")).toAbsolutePath())
                : Files.createTempDirectory("ov-renpy-session-");
        String[] roots = new String[10];
        roots[0] = absolute(options.get("game"));
        roots[1] = made(session.resolve("saves"));
        roots[2] = absolute(required("engine"));
        // The cache, logs and temporary files lie inside the writable container, as the app lays them out.
        Path container = session.resolve("container");
        roots[3] = made(container);
        roots[4] = made(container.resolve("cache"));
        roots[5] = made(container.resolve("logs"));
        roots[6] = made(container.resolve("tmp"));
        roots[7] = absolute(required("python-home"));
        roots[8] = absolute(options.getOrDefault("engine-lib", new File(options.get("bridge")).getParent()));
        roots[9] = absolute(required("adapters"));
        return roots;
    }

    private String required(String key) {
        String value = options.get(key);
        if (value == null) {
            throw new IllegalArgumentException("--" + key + " is required with --game");
        }
        return value;
    }

    private static String made(Path dir) throws IOException {
        return Files.createDirectories(dir).toAbsolutePath().toString();
    }

    private static String absolute(String path) {
        return new File(path).getAbsolutePath();
    }

    /** The set a substrate brings along, for runs that name none. */
    private static String ownSet(String pythonAbi) {
        return "cp39".equals(pythonAbi) ? "renpy-8.3.7.25031702-cp39-android" : "renpy-8.5.4.26111201-cp312-android";
    }

    /** The standard output as it is now, opened anew so that a later redirection of fd 1 leaves it. */
    private static PrintStream reportStream() {
        try {
            return new PrintStream(new FileOutputStream("/proc/self/fd/1", true), true, "UTF-8");
        } catch (IOException e) {
            return System.out;
        }
    }

    private static Map<String, String> parse(String[] args) {
        Map<String, String> options = new HashMap<>();
        for (int i = 0; i < args.length; i++) {
            if (!args[i].startsWith("--") || i + 1 >= args.length) {
                return null;
            }
            options.put(args[i].substring(2), args[++i]);
        }
        return options;
    }
}
