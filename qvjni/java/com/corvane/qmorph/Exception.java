package com.corvane.qmorph;

/**
 * What the natives throw: a text that cannot be parsed or converted, and an argument that is
 * null, out of range or has no native object (never initialised, freed or released).
 */
public class Exception extends RuntimeException {
    private static final long serialVersionUID = 1L;

    public Exception(String message) {
        super(message);
    }
}
