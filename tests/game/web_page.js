// Opens a page of a Kestrin web site in headless Chromium and prints its console, one line per
// message ("log: TEXT" or "error: TEXT"), until the page says the game ended or the time is up.
// Usage: node web_page.js URL [SECONDS] [--reload] [--file PATH OUT]  (NODE_PATH must find
// playwright-core)
// --reload: after the game ends, loads the page once more and plays it again (storage kept).
// --file: after the game ends, copies the file PATH of the runner's file system to OUT.
// --memory: after the game ends, prints "log: memory BYTES", the runner's WebAssembly memory.
'use strict';
const { chromium } = require('playwright-core');

const [url, seconds = '120', ...flags] = process.argv.slice(2);
const reload = flags.includes('--reload');
const fileAt = flags.indexOf('--file');
const [filePath, fileOut] = fileAt >= 0 ? flags.slice(fileAt + 1, fileAt + 3) : [];

(async () => {
    const browser = await chromium.launch({
        executablePath: '/usr/bin/chromium',
        args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--autoplay-policy=no-user-gesture-required',
               '--no-sandbox'],
    });
    let status = 1;
    const timer = setTimeout(() => {
        console.log('timeout: the game did not end within ' + seconds + ' s');
        browser.close().then(() => process.exit(2));
    }, Number(seconds) * 1000);
    try {
        const page = await browser.newPage();
        let ended;
        const endedOnce = () => new Promise((resolve) => { ended = resolve; });
        page.on('console', (message) => {
            const kind = message.type() === 'error' ? 'error' : 'log';
            for (const line of message.text().split('\n')) console.log(kind + ': ' + line);
            const m = /^kestrin: game ended with status (\d+)/.exec(message.text());
            if (m && ended) ended(Number(m[1]));
        });
        page.on('pageerror', (error) => console.log('error: ' + error.message));
        let wait = endedOnce();
        await page.goto(url);
        status = await wait;
        if (reload) {
            wait = endedOnce();
            await page.reload();
            status = await wait;
        }
        if (flags.includes('--memory')) {
            console.log('log: memory ' + await page.evaluate(() => window.Module.HEAP8.buffer.byteLength));
        }
        if (filePath) {
            const bytes = await page.evaluate((path) => Array.from(window.Module.FS.readFile(path)), filePath);
            require('fs').writeFileSync(fileOut, Buffer.from(bytes));
        }
    } finally {
        clearTimeout(timer);
        await browser.close();
    }
    process.exit(status);
})();
