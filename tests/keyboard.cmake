# filled in by the keyboard work
