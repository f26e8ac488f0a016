# Debian packages, made by CPack from the install rules' components (scripts/package):
#   kubiqo         the window program with its desktop entry, file type, icons, help page,
#                  sample project and manual page (install components "kubiqo" and "sample")
#   kubiqo-render  the batch renderer alone (install component "kubiqo-render"); it links no Qt
#                  Widgets, Qt Gui or X library, so its dependencies name none of them
#   kubiqo-video   the video writer kubiqo-render starts for MP4 and WebM turntables (install
#                  component "kubiqo-video"): the video libraries bring X with them on Debian,
#                  so they stay out of kubiqo-render
# dpkg-shlibdeps finds each package's libraries from the binaries themselves.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kubiqo)
set(CPACK_PACKAGE_VENDOR "Kubiqo developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_HOMEPAGE_URL ${WebSiteURL})
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_INSTALL_DIRECTORY Kubiqo)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL kubiqo sample kubiqo-render kubiqo-video)
set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
set(CPACK_COMPONENT_KUBIQO_GROUP kubiqo)
set(CPACK_COMPONENT_SAMPLE_GROUP kubiqo)
set(CPACK_COMPONENT_KUBIQO-RENDER_GROUP kubiqo-render)
set(CPACK_COMPONENT_KUBIQO-VIDEO_GROUP kubiqo-video)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Kubiqo developers <${SupportMailAddress}>")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)

set(CPACK_DEBIAN_KUBIQO_PACKAGE_NAME kubiqo)
set(CPACK_DEBIAN_KUBIQO-RENDER_PACKAGE_NAME kubiqo-render)
set(CPACK_DEBIAN_KUBIQO-VIDEO_PACKAGE_NAME kubiqo-video)
# kubiqo-render's context is Mesa's llvmpipe through EGL's surfaceless platform, whose driver
# (swrast_dri.so) neither a linked library nor libegl-mesa0 depends on. (The window's libGLX
# brings it.)
set(CPACK_DEBIAN_KUBIQO-RENDER_PACKAGE_DEPENDS "libgl1-mesa-dri")
# Desktops show kubiqo's project files with the right program and icon; the shared-mime-info,
# desktop-file-utils and icon theme packages update their caches by their own triggers.
# The window needs a Qt platform plugin (xcb, wayland), which libqt6gui6 only recommends.
set(CPACK_DEBIAN_KUBIQO_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_KUBIQO_PACKAGE_RECOMMENDS "shared-mime-info, desktop-file-utils, hicolor-icon-theme")
set(CPACK_DEBIAN_KUBIQO_PACKAGE_SUGGESTS "kubiqo-render, kubiqo-video")
set(CPACK_DEBIAN_KUBIQO-RENDER_PACKAGE_SUGGESTS "kubiqo, kubiqo-video, bash-completion")
set(CPACK_DEBIAN_KUBIQO-VIDEO_PACKAGE_ENHANCES "kubiqo-render")

set(CPACK_DEBIAN_KUBIQO_DESCRIPTION "photos on a three-dimensional box, as a picture
Kubiqo turns photographs into a picture of a three-dimensional box: a
software box, a CD jewel case, a pizza or shoe box, a hard or soft cover
book, or a flat photo turned in space. The photos go on the faces, the box
is turned by dragging, and the view is written as a JPEG, PNG, BMP, TGA or
GIF picture, with a floor shadow, a reflection and studio light if wished.
Projects (.kbq) keep the photos and every value of the view.

This package holds the window program, its help page and a sample project.")

set(CPACK_DEBIAN_KUBIQO-RENDER_DESCRIPTION "draws Kubiqo projects into pictures without a display
kubiqo-render draws a saved Kubiqo project (.kbq), or the photos and values
of a box given in a CSV job list, into picture files: one picture per run,
or a whole batch on several threads, split between machines if wished. It
takes its OpenGL context from EGL's surfaceless platform (Mesa's llvmpipe)
and links no Qt Widgets, Qt Gui or X library, so it runs on servers and in
containers. With --turntable it writes the box turning on its table as an
animated WebP or GIF, PNG frames, or, with the package kubiqo-video, as MP4
or WebM.")

set(CPACK_DEBIAN_KUBIQO-VIDEO_DESCRIPTION "writes kubiqo-render's turntables as MP4 and WebM videos
kubiqo-video takes raw RGBA frames on its standard input and writes them as
an MP4 (H.264) or WebM (VP9, with alpha if wished) video through FFmpeg's
libraries. kubiqo-render starts it for turntables written to .mp4 or .webm;
it is a package of its own so that kubiqo-render needs no X library.")

include(CPack)

# What the packages install, built without the tests and benchmarks (scripts/package).
add_custom_target(package_files)
add_dependencies(package_files kubiqo kubiqo-render kubiqo-video man_kubiqo.1 man_kubiqo-render.1 man_kubiqo-video.1)
