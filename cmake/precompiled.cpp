// The anchor of a precompiled-header target: the headers are the whole of its work.
