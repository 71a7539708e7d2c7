package com.corvane.qmorph;

/** Work state of the squery parser, for one thread at a time. */
public class SqueryParserEngine {
    static {
        com.corvane.jni.NativeLibrary.load();
    }

    private long squery_parser_engine;

    public SqueryParserEngine() {
    }

    public native void init();

    public native void free();
}
