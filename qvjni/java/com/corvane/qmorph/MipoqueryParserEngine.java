package com.corvane.qmorph;

/** Work state of the mipoquery parser, for one thread at a time. */
public class MipoqueryParserEngine {
    static {
        com.corvane.jni.NativeLibrary.load();
    }

    private long mipoquery_parser_engine;

    public MipoqueryParserEngine() {
    }

    public native void init();

    public native void free();
}
