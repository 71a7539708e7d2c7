package com.corvane.qmorph;

/** One mipoquery node, owned by its pool; several objects may stand for the same node. */
public class ParsedMipoquery {
    static {
        com.corvane.jni.NativeLibrary.load();
    }

    private long parsed_mipoquery;

    public ParsedMipoquery() {
    }

    public static final int EMPTY = 0, TERM = 1, LIST = 2, PLUS = 3, MINUS = 4, AND = 5, OR = 6;

    public native void clear();

    public native ParsedMipoquery clone(boolean deep, ParsedMipoqueryEngine pool);

    public native void setType(int type);

    public native int getType();

    public native void setTerm(String term);

    public native String getTerm();

    public native void addChild(ParsedMipoquery child);

    public native int getNumberOfChildren();

    public native ParsedMipoquery getChild(int index);

    @Override
    public native String toString();
}
