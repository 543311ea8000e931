// Nothing but start-up: the process and engine floor the other scripts stand on.
0
