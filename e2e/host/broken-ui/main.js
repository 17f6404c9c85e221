// A page whose script fails before it installs anything: the end-to-end
// tests close its window through the window manager.
document.title = "Kolve";
throw new Error("the page's script failed on purpose");
