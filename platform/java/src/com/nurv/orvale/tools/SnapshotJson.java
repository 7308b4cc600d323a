package com.nurv.orvale.tools;

import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/**
 * Reads the bridge's status snapshot: one flat JSON object whose values are numbers, booleans,
 * strings and one array of strings ("logs"). Anything else is refused, so a malformed snapshot
 * shows up as an error instead of a silently wrong reading.
 */
final class SnapshotJson {
    final Map<String, Object> fields = new LinkedHashMap<>();
    private final String text;
    private int at;

    private SnapshotJson(String text) {
        this.text = text;
    }

    static SnapshotJson parse(String text) {
        if (text == null) {
            throw new IllegalArgumentException("no snapshot");
        }
        SnapshotJson json = new SnapshotJson(text);
        json.readObject();
        return json;
    }

    long number(String key) {
        Object value = fields.get(key);
        return value instanceof Long ? (Long) value : 0L;
    }

    boolean flag(String key) {
        return Boolean.TRUE.equals(fields.get(key));
    }

    String string(String key) {
        Object value = fields.get(key);
        return value instanceof String ? (String) value : "";
    }

    @SuppressWarnings("unchecked")
    List<String> strings(String key) {
        Object value = fields.get(key);
        return value instanceof List ? (List<String>) value : List.of();
    }

    private void readObject() {
        expect('{');
        if (peek() == '}') {
            at++;
            return;
        }
        do {
            String key = readString();
            expect(':');
            fields.put(key, readValue());
        } while (accept(','));
        expect('}');
        if (at != text.length()) {
            throw error("trailing text");
        }
    }

    private Object readValue() {
        char c = peek();
        if (c == '"') {
            return readString();
        }
        if (c == '[') {
            at++;
            List<String> items = new ArrayList<>();
            if (!accept(']')) {
                do {
                    items.add(readString());
                } while (accept(','));
                expect(']');
            }
            return items;
        }
        if (text.startsWith("true", at)) {
            at += 4;
            return Boolean.TRUE;
        }
        if (text.startsWith("false", at)) {
            at += 5;
            return Boolean.FALSE;
        }
        int start = at;
        if (c == '-') {
            at++;
        }
        while (at < text.length() && Character.isDigit(text.charAt(at))) {
            at++;
        }
        if (start == at) {
            throw error("value expected");
        }
        // Unsigned 64-bit counters above Long.MAX_VALUE keep their bits.
        return Long.parseUnsignedLong(text.substring(start, at).replace("-", "")) * (c == '-' ? -1 : 1);
    }

    private String readString() {
        expect('"');
        StringBuilder out = new StringBuilder();
        while (true) {
            if (at >= text.length()) {
                throw error("unterminated string");
            }
            char c = text.charAt(at++);
            if (c == '"') {
                return out.toString();
            }
            if (c != '\\') {
                out.append(c);
                continue;
            }
            char e = text.charAt(at++);
            switch (e) {
                case 'n': out.append('\n'); break;
                case 'r': out.append('\r'); break;
                case 't': out.append('\t'); break;
                case 'b': out.append('\b'); break;
                case 'f': out.append('\f'); break;
                case 'u':
                    out.append((char) Integer.parseInt(text.substring(at, at + 4), 16));
                    at += 4;
                    break;
                default: out.append(e);
            }
        }
    }

    private char peek() {
        if (at >= text.length()) {
            throw error("unexpected end");
        }
        return text.charAt(at);
    }

    private boolean accept(char c) {
        if (at < text.length() && text.charAt(at) == c) {
            at++;
            return true;
        }
        return false;
    }

    private void expect(char c) {
        if (!accept(c)) {
            throw error("'" + c + "' expected");
        }
    }

    private IllegalArgumentException error(String what) {
        return new IllegalArgumentException("snapshot at " + at + ": " + what + " in " + text);
    }
}
