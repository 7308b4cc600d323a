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
import java.util.Map;
import java.util.Set;

/**
 * The main job in the role of the application and of SDL's activity: prepares a session with its
 * ten roots, hands the engine a surface (whose window then has focus), runs the bridge's SDL_main
 * on an SDL thread, polls the status snapshot and prints one line for each change, forwards simple
 * input once the first frame is up and presented, and ends with one summary line: the outcome, its reason, the
 * error text when there is one, the frames presented and where the session's logs are. With
 * --quiet only the summary line is printed.
 *
 * Exit codes: 0 the game finished, 1 it failed, 2 bad arguments, 3 it did not end in time.
 */
public final class PlayGame {
    private static final int STATE_FAILED = 5;
    private static final int STATE_FINISHED = 6;
    private static final int POLL_MILLIS = 20;
    /** Options that take no value. */
    private static final Set<String> SWITCHES = Set.of("quiet");

    private final Map<String, String> options;
    /**
     * Where the tool reports. prepare sends the process's standard output and error to the
     * session's native-process.log, as on the device, so the report keeps a stream of its own.
     */
    private final PrintStream out = reportStream();
    private final boolean quiet;
    private String logRoot = "";
    private long lastStage = -1;
    private long lastStageFlags = -1;
    private long lastStageSequence = -1;
    private long lastProgressSequence = -1;
    private long lastState = -1;
    private long lastInteraction;
    /** The most frames presented that a snapshot has shown. */
    private long framesPresented;
    private boolean firstFrameSeen;

    private PlayGame(Map<String, String> options) {
        this.options = options;
        this.quiet = options.containsKey("quiet");
    }

    public static void main(String[] args) throws Exception {
        Map<String, String> options = parse(args);
        if (options == null || !options.containsKey("bridge") || !options.containsKey("activity-lib")) {
            System.err.println("usage: PlayGame --bridge <libengine_vn.so> --activity-lib <libov_sdl_activity.so>"
                    + " [--game DIR --engine DIR --python-home DIR --adapters DIR --engine-lib DIR]"
                    + " [--set ID] [--abi ABI] [--session-dir DIR] [--timeout SECONDS] [--flags N]"
                    + " [--features LIST] [--variant TEXT] [--input 'tap:X,Y;key:CODE;text:TEXT;back']"
                    + " [--width W --height H] [--quiet]");
            System.exit(2);
        }
        System.exit(new PlayGame(options).run());
    }

    private int run() throws Exception {
        NativeLoader.load(absolute(options.get("activity-lib")));
        String bridge = absolute(options.get("bridge"));
        NativeLoader.load(bridge);
        int abi = NativeRenPy.abiVersion();
        say("bridge: %s (runtime ABI %d.%d)", bridge, abi >>> 16, abi & 0xFFFF);
        if (!options.containsKey("game")) {
            // Nothing to play: the bridge answered, which is all a smoke run asks.
            out.println("snapshot: " + NativeRenPy.snapshot());
            return abi == 0x00010012 ? 0 : 1;
        }

        String[] roots = prepareRoots();
        logRoot = roots[5];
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
        say("prepared: set=%s game=%s logs=%s", setId, roots[0], logRoot);

        int width = Integer.parseInt(options.getOrDefault("width", "1280"));
        int height = Integer.parseInt(options.getOrDefault("height", "720"));
        Surface surface = new Surface(width, height);
        if (!SdlMainThread.surfaceReady(surface, width, height, width >= height ? 4 : 1)) {
            say("warning: SDL's focus queries do not reach the activity; the window will have no focus");
        }

        SdlMainThread sdl = new SdlMainThread(bridge, "SDL_main", new String[0]);
        sdl.start();
        Deque<String> input = inputSteps();
        long deadline = System.nanoTime() + (long) (Double.parseDouble(options.getOrDefault("timeout", "120")) * 1e9);

        SnapshotJson snapshot = poll();
        while (!snapshot.flag("completed")) {
            if (System.nanoTime() > deadline) {
                say("timeout: asking the session to stop");
                NativeRenPy.stop();
                sdl.join(10_000);
                SnapshotJson last = poll();
                out.printf("outcome: timed out in state %s; %s%n", SessionReport.stateName(last.number("state")),
                        whereAndFrames());
                return 3;
            }
            // A presented frame means the game's window is up to take the input.
            if (firstFrameSeen && framesPresented > 0 && !input.isEmpty()) {
                send(input.removeFirst());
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
        framesPresented = Math.max(framesPresented, s.number("presentedFrames"));
        long stage = s.number("stage");
        long stageFlags = s.number("stageFlags");
        if (s.number("stageSequence") != lastStageSequence && stage != 0) {
            lastStageSequence = s.number("stageSequence");
            if (stage != lastStage || stageFlags != lastStageFlags) {
                say("startup: %s", SessionReport.startupStep(stage, s.number("stageDone"), s.number("stageTotal"),
                        stageFlags));
            }
            lastStage = stage;
            lastStageFlags = stageFlags;
        }
        if (s.flag("firstFrame") && !firstFrameSeen) {
            firstFrameSeen = true;
            say("first frame");
        }
        if (s.number("progressSequence") != lastProgressSequence && s.number("progressStatus") != 0) {
            lastProgressSequence = s.number("progressSequence");
            if (s.number("progressStatus") == 1) {
                say("progress: %d of %d seen", s.number("seen"), s.number("total"));
            } else {
                say("progress: status %d", s.number("progressStatus"));
            }
        }
        if (s.number("interaction") != lastInteraction) {
            lastInteraction = s.number("interaction");
            say("interaction: %s", SessionReport.interactionNames(lastInteraction));
        }
        for (String line : s.strings("logs")) {
            say("log: %s", line);
        }
        // Last, so that what led to a new state is printed before it.
        long state = s.number("state");
        if (state != lastState) {
            lastState = state;
            if (state == STATE_FAILED) {
                say("state: failed (reason %d: %s)", s.number("reason"), SessionReport.statusName(s.number("reason")));
            } else {
                say("state: %s", SessionReport.stateName(state));
            }
        }
        return s;
    }

    private int report(SnapshotJson s) {
        long state = s.number("state");
        String error = s.string("error");
        if (!error.isEmpty()) {
            // The whole text (stage lines, traceback excerpts) ahead of the summary, which names its first line.
            say("error text:");
            for (String line : error.split("\n", -1)) {
                say("  %s", line);
            }
        }
        String because = error.isEmpty() ? "" : "; error: " + SessionReport.headline(error);
        if (state == STATE_FINISHED) {
            out.printf("outcome: finished (reason %d)%s; %s%n", s.number("reason"), because, whereAndFrames());
            return 0;
        }
        String reason = state == STATE_FAILED
                ? String.format("reason %d: %s", s.number("reason"), SessionReport.statusName(s.number("reason")))
                : "ended in state " + SessionReport.stateName(state);
        out.printf("outcome: failed (%s)%s; %s%n", reason, because.isEmpty() ? "; error: none given" : because,
                whereAndFrames());
        return 1;
    }

    private String whereAndFrames() {
        return String.format("frames presented: %d; logs: %s", framesPresented, logRoot);
    }

    /** A report line; --quiet keeps only the summary. */
    private void say(String format, Object... args) {
        if (!quiet) {
            out.println(String.format(format, args));
        }
    }

    private void send(String step) {
        long now = System.currentTimeMillis();
        say("input: %s", step);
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
        if ("cp27".equals(pythonAbi)) {
            return "renpy-7.8.7.25031702-cp27-android";
        }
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
            if (!args[i].startsWith("--")) {
                return null;
            }
            String key = args[i].substring(2);
            if (SWITCHES.contains(key)) {
                options.put(key, "");
            } else if (i + 1 < args.length) {
                options.put(key, args[++i]);
            } else {
                return null;
            }
        }
        return options;
    }
}
