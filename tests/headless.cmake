# filled in by the headless work
