package com.corvane.qmorph;

/** The squery parser; read-only once made, so threads may share it, each with its own work state. */
public class SqueryParser {
    static {
        com.corvane.jni.NativeLibrary.load();
    }

    private long squery_parser;

    public SqueryParser() {
    }

    public native void init();

    public native void free();

    /** Appends the terms of text to list; throws "Cannot parse squery." when it does not parse. */
    public native void parseSquery(String text, ParsedSquery list, SqueryParserEngine work);
}
