package com.nurv.orvale.tools;

import java.util.ArrayList;
import java.util.List;

/** The words PlayGame reports a session in: state, status and interaction flag names, start-up steps. */
final class SessionReport {
    /** Start-up stages run from 1 to this one, whose completion brings the first frame. */
    static final int STARTUP_STEPS = 13;

    private static final String[] STATES = {"none", "created", "starting", "running", "stopping", "failed", "finished"};
    private static final String[] STATUSES = {
        "success", "invalid argument or record", "unsupported record version or descriptor",
        "media library version mismatch", "wrong state, busy or not owned", "input refused", "failure",
        "called off the engine's main thread",
    };
    private static final int STAGE_BEGUN = 4;
    private static final int STAGE_DONE = 8;
    private static final int FIRST_FRAME = 16;
    private static final int MAIN_MENU = 4;
    private static final int MAIN_MENU_FRAME = 16;

    private SessionReport() {}

    static String stateName(long state) {
        return state >= 0 && state < STATES.length ? STATES[(int) state] : "unknown state " + state;
    }

    static String statusName(long status) {
        return status >= 0 && status < STATUSES.length ? STATUSES[(int) status] : "unknown status";
    }

    /** "main-menu" for 4, "main-menu-frame" for 16, the other bits by value ("flag-1"); "none" for 0. */
    static String interactionNames(long flags) {
        List<String> names = new ArrayList<>();
        for (int bit = 0; bit < 32; bit++) {
            long value = 1L << bit;
            if ((flags & value) == 0) {
                continue;
            }
            names.add(value == MAIN_MENU ? "main-menu" : value == MAIN_MENU_FRAME ? "main-menu-frame" : "flag-" + value);
        }
        return names.isEmpty() ? "none" : String.join(" ", names);
    }

    /** Longest headline the summary line quotes of an error text. */
    static final int HEADLINE_LIMIT = 200;

    /** The first line of an error text that says something, cut to HEADLINE_LIMIT characters. */
    static String headline(String error) {
        for (String line : error.split("\n")) {
            String text = line.strip();
            if (!text.isEmpty()) {
                return text.length() <= HEADLINE_LIMIT ? text : text.substring(0, HEADLINE_LIMIT - 3) + "...";
            }
        }
        return "";
    }

    /** One start-up report: "step 4 of 13 begun", "step 13 of 13 done, first frame", with its units when there are several. */
    static String startupStep(long stage, long done, long total, long flags) {
        StringBuilder line = new StringBuilder("step ").append(stage).append(" of ").append(STARTUP_STEPS);
        if ((flags & STAGE_DONE) != 0) {
            line.append(" done");
        } else if ((flags & STAGE_BEGUN) != 0) {
            line.append(" begun");
        }
        if (total > 1) {
            line.append(" (").append(done).append(" of ").append(total).append(")");
        }
        if ((flags & FIRST_FRAME) != 0) {
            line.append(", first frame");
        }
        return line.toString();
    }
}
