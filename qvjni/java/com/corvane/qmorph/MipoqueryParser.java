package com.corvane.qmorph;

/** The mipoquery parser; read-only once made, so threads may share it, each with its own work state. */
public class MipoqueryParser {
    static {
        com.corvane.jni.NativeLibrary.load();
    }

    private long mipoquery_parser;

    public MipoqueryParser() {
    }

    public native void init();

    public native void free();

    /** The tree of text, with nodes from pool; throws "Cannot parse mipoquery." when it does not parse. */
    public native ParsedMipoquery parseMipoquery(String text, ParsedMipoqueryEngine pool, MipoqueryParserEngine work);
}
