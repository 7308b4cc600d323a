package com.nurv.orvale.tools;

import com.nurv.orvale.engine.renpy.NativeRenPy;
import com.nurv.orvale.platform.NativeLoader;
import com.nurv.orvale.platform.SdlMainThread;
import java.io.FileOutputStream;
import java.io.IOException;
import java.io.PrintStream;
import java.lang.reflect.Method;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.Locale;
import java.util.concurrent.Callable;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.TimeUnit;

/**
 * Times sessions of the stand-in engine as the application runs them: from prepare to the first
 * frame in the snapshot, for the first session of the process (the interpreter starts) and for
 * later ones (the interpreter is reused), each beside its floor measured in the same run (the same
 * engine and game on the bare interpreter with the host's flags, loading the same library of the
 * engine's compiled modules: from starting it to the first frame, and a later play in that
 * process), then resident memory after 5 and after 100 sessions and the peak. One figure a line,
 * with its unit.
 *
 * Every session's SDL_main runs on the same SDL thread, as an activity that keeps its SDL thread
 * runs them. Every session plays the same game in the same container under the base directory, as
 * the application plays one installed game again and again; "--warm" plays it once and leaves, so
 * that the measured process starts, like the bare interpreter, with the engine's bytecode that an
 * earlier process left in the cache root.
 *
 * Arguments: bridge, activity library, engine root, Python home, adapters, library root, ABI, the
 * bare interpreter, the engine tests' directory, the bare session script, the compiled modules'
 * library, the base directory, optionally "--warm" or "--first" (only the first start's sample:
 * "first-start", then the milliseconds of the session, of the bare start and of its library load).
 */
public final class SessionBenchmark {
    private static final int LATER_SESSIONS = 4;
    private static final int MEMORY_EARLY_SESSIONS = 5;
    private static final int MEMORY_LATE_SESSIONS = 100;
    private static final long SAFETY_NANOS = 120_000_000_000L;
    private static final String STEPS = "[{\"do\": \"startup\"}, {\"do\": \"exit\", \"code\": 0}]";
    private static final String GAME = "{\"steps\": " + STEPS + "}\n";

    private final String[] args;
    private final ExecutorService sdlThread = Executors.newSingleThreadExecutor(task -> {
        Thread thread = new Thread(task, "SDLThread");
        thread.setDaemon(true);
        return thread;
    });
    /** SdlMainThread's native half, SDL's activity running a library's SDL_main on this thread. */
    private final Method runMain;

    private SessionBenchmark(String[] args) throws ReflectiveOperationException {
        this.args = args;
        runMain = SdlMainThread.class.getDeclaredMethod("nativeRunMain", String.class, String.class, String[].class);
        runMain.setAccessible(true);
    }

    public static void main(String[] args) throws Exception {
        if (args.length != 12 && !(args.length == 13 && ("--warm".equals(args[12]) || "--first".equals(args[12])))) {
            System.err.println("usage: SessionBenchmark <libengine_vn.so> <libov_sdl_activity.so> <engine root>"
                    + " <Python home> <adapters> <library root> <abi> <python> <engine tests> <bare script>"
                    + " <compiled modules library> <base directory> [--warm | --first]");
            System.exit(2);
        }
        System.exit(new SessionBenchmark(args).run());
    }

    private int run() throws Exception {
        // prepare sends standard output to the session's log, so the figures keep a stream of their own.
        PrintStream out = new PrintStream(new FileOutputStream("/proc/self/fd/1", true), true, "UTF-8");
        Path base = Files.createDirectories(Path.of(args[11]));
        NativeLoader.load(args[1]);
        NativeLoader.load(args[0]);
        // The activity's SDL thread exists before a session is prepared: start it, and the JVM's
        // first use of the task lambdas, outside the timed span.
        sdlThread.submit(() -> null).get();
        if (args.length == 13 && "--warm".equals(args[12])) {
            timeToFirstFrame(base);
            return 0;
        }
        double[] bare = bareInterpreter(base.resolve("bare-bytecode"));
        double first = timeToFirstFrame(base);
        // One sample of the first start a process; the script runs several and reports their median.
        out.printf(Locale.ROOT, "first-start %.3f %.3f %.3f%n", first, bare[0], bare[2]);
        if (args.length == 13) {
            return 0;
        }
        double later = 0;
        long earlyKb = -1;
        for (int i = 1; i < MEMORY_LATE_SESSIONS; i++) {
            double millis = timeToFirstFrame(base);
            if (i <= LATER_SESSIONS) {
                later += millis;
            }
            if (i + 1 == MEMORY_EARLY_SESSIONS) {
                earlyKb = memoryKb("VmRSS:");
            }
        }
        long lateKb = memoryKb("VmRSS:");
        later /= LATER_SESSIONS;
        String abi = args[6];
        out.printf("%s later session (interpreter reused), prepare to first frame: %.1f ms (mean of %d); bare"
                + " interpreter, a later play: %.1f ms; ratio %.2f%n", abi, later, LATER_SESSIONS, bare[1],
                later / bare[1]);
        out.printf("%s resident memory after %d sessions: %d kB; after %d: %d kB; ratio %.2f%n", abi,
                MEMORY_EARLY_SESSIONS, earlyKb, MEMORY_LATE_SESSIONS, lateKb, (double) lateKb / earlyKb);
        out.printf("%s peak resident memory (VmHWM): %d kB%n", abi, memoryKb("VmHWM:"));
        return 0;
    }

    /**
     * The floor: the bare interpreter plays the same game; milliseconds from starting it to the
     * first frame, the mean of the later plays in that process from their start to theirs, and the
     * part of the first that went to loading the compiled modules' library.
     */
    private double[] bareInterpreter(Path bytecode) throws Exception {
        bareRun(bytecode);  // fills the bytecode cache, as an installed interpreter has it
        return bareRun(bytecode);
    }

    private double[] bareRun(Path bytecode) throws Exception {
        // The host's interpreter flags: isolated, no site, UTF-8 mode; its bytecode goes to a cache
        // of its own, never beside the engine's sources, as the host's goes under the cache root.
        ProcessBuilder builder = new ProcessBuilder(args[7], "-I", "-S", "-X", "utf8", "-X",
                "pycache_prefix=" + bytecode, args[9], args[2], args[8], args[10], String.valueOf(LATER_SESSIONS + 1),
                STEPS);
        builder.redirectError(ProcessBuilder.Redirect.INHERIT);
        long spawned = System.nanoTime();  // CLOCK_MONOTONIC, as the script's time.monotonic_ns
        Process process = builder.start();
        List<String> lines = new String(process.getInputStream().readAllBytes(), StandardCharsets.UTF_8)
                .lines().toList();
        if (process.waitFor() != 0 || lines.size() != LATER_SESSIONS + 2) {
            throw new IllegalStateException("the bare interpreter did not play the game: " + lines);
        }
        double loading = Long.parseLong(lines.get(0)) / 1e6;
        double first = (Long.parseLong(lines.get(1).split(" ")[1]) - spawned) / 1e6;
        double later = 0;
        for (String line : lines.subList(2, lines.size())) {
            String[] times = line.split(" ");
            later += (Long.parseLong(times[1]) - Long.parseLong(times[0])) / 1e6;
        }
        return new double[] {first, later / LATER_SESSIONS, loading};
    }

    /** One whole session of the game under base; milliseconds from prepare to the snapshot's first frame. */
    private double timeToFirstFrame(Path session) throws Exception {
        Path game = Files.createDirectories(session.resolve("game"));
        Files.writeString(game.resolve("ovscript.json"), GAME, StandardCharsets.UTF_8);
        Path container = session.resolve("container");
        String[] roots = {
            game.toString(), made(session.resolve("saves")), args[2], made(container),
            made(container.resolve("cache")), made(container.resolve("logs")), made(container.resolve("tmp")),
            args[3], args[5], args[4],
        };
        String abi = args[6];
        String set = "cp39".equals(abi) ? "renpy-8.3.7.25031702-cp39-android" : "renpy-8.5.4.26111201-cp312-android";

        // Made before the timed span: the JVM links a lambda at its first creation, and SDL's
        // activity calls SDL_main on its thread without one.
        Callable<Object> sdlMain = () -> runMain.invoke(null, args[0], "SDL_main", new String[0]);
        long start = System.nanoTime();
        NativeRenPy.prepareWithSubstrate(roots, abi, set, 0, 0, "https", "large pc");
        Future<Object> sdl = sdlThread.submit(sdlMain);
        long firstFrame = -1;
        SnapshotJson snapshot = SnapshotJson.parse(NativeRenPy.snapshot());
        while (!snapshot.flag("completed")) {
            if (firstFrame < 0 && snapshot.flag("firstFrame")) {
                firstFrame = System.nanoTime();
            }
            if (System.nanoTime() - start > SAFETY_NANOS) {
                throw new IllegalStateException("the session did not complete: " + snapshot.string("error"));
            }
            Thread.sleep(0, 200_000);
            snapshot = SnapshotJson.parse(NativeRenPy.snapshot());
        }
        Object result = sdl.get(60, TimeUnit.SECONDS);
        if (!Integer.valueOf(0).equals(result) || snapshot.number("state") != 6 || !snapshot.flag("firstFrame")) {
            throw new IllegalStateException("the session did not finish: " + snapshot.string("error"));
        }
        if (firstFrame < 0) {
            firstFrame = System.nanoTime();  // the frame came and the session ended between two polls
        }
        return (firstFrame - start) / 1e6;
    }

    /** A kB figure of /proc/self/status, e.g. "VmRSS:". */
    private static long memoryKb(String field) throws IOException {
        List<String> lines = Files.readAllLines(Path.of("/proc/self/status"), StandardCharsets.UTF_8);
        for (String line : lines) {
            if (line.startsWith(field)) {
                return Long.parseLong(line.substring(field.length()).replace("kB", "").trim());
            }
        }
        return -1;
    }

    private static String made(Path dir) throws IOException {
        return Files.createDirectories(dir).toString();
    }
}
