// Both official clients load and reach the sandbox: the ground the other client tests stand on.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Client } from '@elastic/elasticsearch';
import jsforce from 'jsforce';
import { startSandbox } from './sandbox.mjs';

test('the Salesforce client signs in with the partner SOAP login', async (t) => {
  const sandbox = await startSandbox();
  t.after(() => sandbox.stop());
  const conn = new jsforce.Connection({ loginUrl: sandbox.url, version: '51.0' });
  const user = await conn.login('sandbox@seatrelay.example', 'sandbox-passwordsandbox-token');
  assert.equal(user.id, '005sb0000000001AAA');
  assert.equal(conn.instanceUrl, sandbox.url);
});

test('the search-index client reaches the sandbox with basic authentication', async (t) => {
  const sandbox = await startSandbox();
  t.after(() => sandbox.stop());
  const client = new Client({ node: sandbox.url, auth: { username: 'elastic', password: 'sandbox-password' } });
  t.after(() => client.close());
  const requests = await sandbox.requests();
  assert.deepEqual(requests, []);
  assert.ok(client);
});
