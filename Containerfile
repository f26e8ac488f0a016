# kubiqo-render in a container: Debian 12 with the kubiqo-render package that scripts/package
# made in build-package/, run as a user without privileges. No display, no Qt Gui, no X: the
# picture is drawn by Mesa's llvmpipe through EGL's surfaceless platform.
#
#   bash scripts/package
#   podman build -f Containerfile -t kubiqo-render .
#   podman run --rm -v "$PWD/projects:/work:Z" kubiqo-render --size 1200x900 book.kbq book.png
#
# (/work is the working folder: relative paths in the arguments and in a job list start there,
# and it must be writable by the user 10001, or run with --user "$(id -u)".)
FROM debian:12-slim

COPY build-package/kubiqo-render_*.deb /tmp/
RUN apt-get update \
    && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends /tmp/kubiqo-render_*.deb \
    && rm -rf /var/lib/apt/lists/* /tmp/kubiqo-render_*.deb \
    && useradd --uid 10001 --create-home --shell /usr/sbin/nologin kubiqo \
    && mkdir /work && chown kubiqo:kubiqo /work

USER kubiqo
WORKDIR /work
ENTRYPOINT ["kubiqo-render"]
CMD ["--help"]
