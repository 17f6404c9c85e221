// Opening links outside the program, for the frame and the views that link out.
