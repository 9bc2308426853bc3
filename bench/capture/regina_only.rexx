/* Returns at once: the interpreter's own start, the baseline of load_only.rexx. */
