# Loaded by the demo script's Python helpers (through PYTHONPATH). A Ctrl-C kills a helper by
# the signal instead of raising KeyboardInterrupt: bash runs its own INT trap only when the
# foreground child died of SIGINT, so a helper that caught it would leave the script running.
# Helpers started in the background keep the ignored SIGINT they inherit.
import signal

if signal.getsignal(signal.SIGINT) is signal.default_int_handler:
    signal.signal(signal.SIGINT, signal.SIG_DFL)
