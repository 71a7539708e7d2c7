package com.corvane.qmorph;

/** A pool of mipoquery nodes, for one thread at a time. */
public class ParsedMipoqueryEngine {
    static {
        com.corvane.jni.NativeLibrary.load();
    }

    private long parsed_mipoquery_engine;

    public ParsedMipoqueryEngine() {
    }

    public native void init();

    /** Frees the pool and the nodes given back to it: release the trees first. */
    public native void free();

    public native ParsedMipoquery getParsedMipoquery();

    public native void releaseParsedMipoquery(ParsedMipoquery node);

    public native void releaseParsedMipoqueryRecursively(ParsedMipoquery node);
}
