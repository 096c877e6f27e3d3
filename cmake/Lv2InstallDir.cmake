# Where `cmake --install BUILD --component lv2` puts the bundle folder BrelvoZilk.lv2: a relative folder
# is taken below the install prefix when installing (as CMAKE_INSTALL_LIBDIR is), an absolute one as it
# is. A STRING, not a PATH: CMake makes a relative PATH given with -D absolute against the folder cmake
# ran in, and the prefix would then be ignored.
set(BRELVO_LV2_INSTALL_DIR "$ENV{HOME}/.lv2" CACHE STRING
    "Folder the LV2 bundle is installed into; a relative one is taken below the install prefix")
