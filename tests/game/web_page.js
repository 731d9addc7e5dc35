// Opens a page of a Kestrin web site in headless Chromium and prints its console, one line per
// message ("log: TEXT" or "error: TEXT"), until the page says the game ended or the time is up.
// Usage: node web_page.js URL [SECONDS] [--reload] [--file PATH OUT]  (NODE_PATH must find
// playwright-core)
// --reload: after the game ends, loads the page once more and plays it again (storage kept).
// --file: after the game ends, copies the file PATH of the runner's file system to OUT.
// --memory: after the game ends, prints "log: memory BYTES", the runner's WebAssembly memory.
// --gamepad: the page sees one standard gamepad, connected as it loads and soon after with
//   button 0 held and the left stick half right and fully up (a headless browser has no
//   devices of its own).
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
        if (flags.includes('--gamepad')) {
            await page.addInitScript(() => {
                const buttons = [];
                for (let i = 0; i < 17; ++i) buttons.push({ pressed: false, touched: false, value: 0 });
                const pad = { id: 'Kestrin test pad', index: 0, connected: true, mapping: 'standard',
                              axes: [0, 0, 0, 0], buttons, timestamp: 0 };
                // Neutral when it connects, then held: a pad is seen through its changes.
                navigator.getGamepads = () => {
                    if (++pad.timestamp === 10) {
                        buttons[0] = { pressed: true, touched: true, value: 1 };
                        pad.axes = [0.5, -1, 0, 0];
                    }
                    return [pad, null, null, null];
                };
                window.addEventListener('load', () => {
                    const event = new Event('gamepadconnected');
                    Object.defineProperty(event, 'gamepad', { value: pad });
                    window.dispatchEvent(event);
                });
            });
        }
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
