// Runs in the runner's module before main, in the browser: the files the page fetched, the
// persistent storage and the line the page ends with.
//
// What the game writes (saved games, files, INI files, the registry, the high-score table)
// lives under the home folder, an IndexedDB file system loaded before main and written back
// after every file closed for writing, renamed or removed there. The game runs in `play`
// inside it.
Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
    var home = '/home/web_user';
    var syncing = false, again = false, waiters = [];
    function sync() {
        if (syncing) { again = true; return; }
        syncing = true;
        FS.syncfs(false, function (error) {
            syncing = false;
            if (error) console.error('kestrin: the browser storage could not be written: ' + error);
            if (again) { again = false; sync(); return; }
            var done = waiters; waiters = [];
            done.forEach(function (f) { f(); });
        });
    }
    Module.kestrinSyncStorage = function (then) {
        waiters.push(then);
        if (!syncing) sync(); else again = true;
    };
    function inHome(path) { return typeof path === 'string' && path.indexOf(home + '/') === 0; }
    var close = FS.close;
    FS.close = function (stream) {
        var written = inHome(stream.path) && (stream.flags & 3) !== 0;
        var result = close.apply(this, arguments);
        if (written) sync();
        return result;
    };
    ['rename', 'unlink', 'rmdir'].forEach(function (name) {
        var original = FS[name];
        FS[name] = function (path) {
            var result = original.apply(this, arguments);
            if (inHome(path)) sync();
            return result;
        };
    });

    FS.mkdirTree(home);
    FS.mount(IDBFS, {}, home);
    addRunDependency('kestrin-storage');
    FS.syncfs(true, function (error) {
        if (error) console.error('kestrin: the browser storage could not be read: ' + error);
        FS.mkdirTree(home + '/play');
        FS.chdir(home + '/play');
        removeRunDependency('kestrin-storage');
    });
    (Module.kestrinFiles || []).forEach(function (file) {
        FS.mkdirTree(file.path.substring(0, file.path.lastIndexOf('/')) || '/');
        FS.writeFile(file.path, new Uint8Array(file.data));
    });
});

Module.onExit = function (status) {
    Module.kestrinSyncStorage(function () {
        console.log('kestrin: game ended with status ' + status);
        if (Module.kestrinEnded) Module.kestrinEnded(status);
    });
};
