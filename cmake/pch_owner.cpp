// The one file of a precompiled-header owner target (cmake/Zelta.cmake).
