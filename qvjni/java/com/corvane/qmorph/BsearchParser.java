package com.corvane.qmorph;

/** The BSEARCH parser; read-only once made, so threads may share it, each with its own work state. */
public class BsearchParser {
    static {
        com.corvane.jni.NativeLibrary.load();
    }

    private long bsearch_parser;

    public BsearchParser() {
    }

    public native void init();

    public native void free();

    /** The tree of text, with nodes from pool; throws "Cannot parse bsearch." when it does not parse. */
    public native ParsedBsearch parseBsearch(String text, ParsedBsearchEngine pool, BsearchParserEngine work);
}
