package com.nurv.orvale.tools;

import com.nurv.orvale.engine.renpy.NativeRenPy;
import com.nurv.orvale.platform.NativeLoader;

/**
 * The main job in the role of the application: loads the engine bridge the way the app does and
 * reports what the bridge answers. Usage: PlayGame --bridge /abs/path/libengine_vn.so
 */
public final class PlayGame {
    private PlayGame() {}

    public static void main(String[] args) {
        String bridge = null;
        for (int i = 0; i < args.length; i++) {
            if (args[i].equals("--bridge") && i + 1 < args.length) {
                bridge = args[++i];
            }
        }
        if (bridge == null) {
            System.err.println("usage: PlayGame --bridge <absolute path of libengine_vn.so>");
            System.exit(2);
        }
        NativeLoader.load(bridge);
        int abi = NativeRenPy.abiVersion();
        System.out.printf("bridge loaded: %s%n", bridge);
        System.out.printf("runtime ABI: %d.%d (0x%08x)%n", abi >>> 16, abi & 0xFFFF, abi);
        System.exit(abi == 0x00010012 ? 0 : 1);
    }
}
