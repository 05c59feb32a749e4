"""The logger "netrova": each command sent and each outcome at INFO, each
datagram at DEBUG while tracing() is on."""

import logging

log = logging.getLogger("netrova")
