package com.corvane.qmorph;

/** A pool of BSEARCH nodes, for one thread at a time. */
public class ParsedBsearchEngine {
    static {
        com.corvane.jni.NativeLibrary.load();
    }

    private long parsed_bsearch_engine;

    public ParsedBsearchEngine() {
    }

    public native void init();

    /** Frees the pool and the nodes given back to it: release the trees first. */
    public native void free();

    public native ParsedBsearch getParsedBsearch();

    public native void releaseParsedBsearch(ParsedBsearch node);

    public native void releaseParsedBsearchRecursively(ParsedBsearch node);
}
