// Holds the test programs' shared precompiled header (TestPch.h).
