# The Debian package of what `cmake --install` puts in place: `cpack -G DEB` in the build folder
# (scripts/package.sh builds it with Debian's hardening flags).
set(MANDELBROT_PACKAGE_MAINTAINER "Mandelbrot set viewer maintainers <maintainers@mandelbrot-viewer.invalid>"
    CACHE STRING "The Debian package's maintainer, as \"Name <address>\"")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mandelbrot)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "viewer of the Mandelbrot set with zoom by mouse")
# Debian shows each line as it is: none over 80 characters.
set(CPACK_PACKAGE_DESCRIPTION "\
A small desktop program for looking at the Mandelbrot set. One window shows
the set over a rectangle of the complex plane, drawn by the escape-time method
on a grid of 500 x 500 points in banded colours, beside four fields with the
rectangle's bounds. A press of the left mouse button on the picture zooms in
fourfold around the pressed point, any other button zooms out twofold, and
Save writes the picture to a BMP file. The interface is in Russian.

The package also holds mandelbrot-render, which draws the same picture from
the command line, at any size up to 65535 x 65535 pixels, as PNG or BMP, on
every processor.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${MANDELBROT_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The libraries the programs link, found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window font that TApplication::Initialize loads, for which the labels are sized, Qt's own texts in the
# user's language, and Qt's Wayland platform for sessions of Wayland alone.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wine, qt6-translations-l10n, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The programs stripped as Debian's own packages are, once staged (CPack's own strip keeps the .comment section).
set(CPACK_MANDELBROT_PROGRAMS ${CMAKE_INSTALL_BINDIR}/mandelbrot ${CMAKE_INSTALL_BINDIR}/mandelbrot-render)
set(CPACK_MANDELBROT_STRIP ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/StripPrograms.cmake)
include(CPack)
