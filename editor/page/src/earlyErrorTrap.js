// Runs as a classic script in the document head, before the module script,
// so it sees errors that stop the user interface from ever starting. It keeps
// the first error text in window.__odlFirstError (the plug-in logs it with its
// viewport probe) and, when nothing has been mounted after a while, writes an
// explanation into the splash. Everything it shows is set as text, never as
// HTML: an error text can hold file names.
(function installEarlyErrorTrap(win) {
  var doc = win.document;
  var maxLength = 500;
  win.__odlFirstError = win.__odlFirstError || null;

  function record(text) {
    if (win.__odlFirstError) return;
    win.__odlFirstError = String(text).slice(0, maxLength);
  }

  win.addEventListener(
    "error",
    function (event) {
      var text = (event && event.message) || "unknown error";
      if (event && event.filename) {
        text += " @" + event.filename + ":" + event.lineno + ":" + event.colno;
      }
      record(text);
    },
    true,
  );
  win.addEventListener("unhandledrejection", function (event) {
    var reason = event ? event.reason : undefined;
    var text = reason && reason.message ? reason.message : String(reason);
    record("unhandledrejection: " + text);
  });

  function showFallback() {
    var root = doc.getElementById("root");
    var splash = doc.getElementById("splash");
    if (!splash || (root && root.childNodes.length > 0)) return;
    var box = doc.createElement("div");
    box.setAttribute("role", "alert");
    box.style.cssText =
      "max-width:80%;font-size:13px;line-height:1.6;color:rgba(255,255,255,0.85);" +
      "text-align:center;white-space:pre-wrap;font-family:sans-serif";
    box.textContent =
      "Ondrel UI failed to start.\n" +
      (win.__odlFirstError
        ? "Error: " + win.__odlFirstError
        : "No error was reported (the UI script may not have run).") +
      "\n\nPlease contact support with the log file:\n" +
      "Linux: $TMPDIR/ondrel.log (/tmp/ondrel.log when TMPDIR is not set)";
    splash.appendChild(box);
  }

  win.setTimeout(function () {
    if (win.__odlFirstError) {
      showFallback();
      return;
    }
    win.setTimeout(showFallback, 7000);
  }, 5000);
})(window);
