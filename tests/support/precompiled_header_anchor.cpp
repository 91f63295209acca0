// An empty translation unit that owns the test suites' shared precompiled header.
