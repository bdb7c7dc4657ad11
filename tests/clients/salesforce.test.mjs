// The fake Salesforce driven by jsforce, Salesforce's own JavaScript client: both sign-ins, a
// query that takes several batches, one-record create, retrieve and update, and the sObject
// Collections forms jsforce uses for several records. Each test checks what jsforce returns and
// what the sandbox then holds; any error jsforce throws fails the test.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import jsforce from 'jsforce';
import { startSandbox } from './sandbox.mjs';

const OBJECT = 'Licence_Microsoft_365__c';
const USER = 'sandbox@seatrelay.example';
const PASSWORD_AND_TOKEN = 'sandbox-passwordsandbox-token';
// jsforce writes several records through the sObject Collections from API 42.0 on.
const VERSION = '58.0';

async function heldRecords(sandbox) {
  return (await fetch(`${sandbox.url}/_sandbox/salesforce-records`)).json();
}

// The method and raw path of every request the sandbox logged.
async function requestLines(sandbox) {
  return (await sandbox.requests()).map((r) => `${r.method} ${r.target.split('?')[0]}`);
}

async function signedIn(t, scenario = {}) {
  const sandbox = await startSandbox(scenario);
  t.after(() => sandbox.stop());
  const conn = new jsforce.Connection({ loginUrl: sandbox.url, version: VERSION });
  await conn.login(USER, PASSWORD_AND_TOKEN);
  return { sandbox, conn };
}

test('jsforce signs in with the SOAP login and with the OAuth client-credentials grant', async (t) => {
  const sandbox = await startSandbox({ salesforce: { records: [{ ExternalId__c: 'SUB-1' }] } });
  t.after(() => sandbox.stop());

  const soap = new jsforce.Connection({ loginUrl: sandbox.url, version: VERSION });
  const user = await soap.login(USER, PASSWORD_AND_TOKEN);
  assert.deepEqual(user, { id: '005sb0000000001AAA', organizationId: '00Dsb0000000001', url: `${sandbox.url}/id/00Dsb0000000001/005sb0000000001AAA` });
  assert.equal(soap.accessToken, '00Dsb0000000001!sandbox-session');
  assert.equal((await soap.query(`SELECT Id FROM ${OBJECT}`)).totalSize, 1);

  const oauth = new jsforce.Connection({
    oauth2: { loginUrl: sandbox.url, clientId: '3MVG9sandbox-client-id', clientSecret: 'sandbox-client-secret' },
    version: VERSION,
  });
  const granted = await oauth.authorize({ grant_type: 'client_credentials' });
  assert.equal(granted.id, '005sb0000000001AAA');
  assert.equal(granted.organizationId, '00Dsb0000000001');
  assert.equal(oauth.instanceUrl, sandbox.url);
  assert.equal(oauth.accessToken, '00Dsb0000000001!sandbox-session-1');
  const records = (await oauth.query(`SELECT Id, ExternalId__c FROM ${OBJECT}`)).records;
  assert.deepEqual(records.map((r) => r.ExternalId__c), ['SUB-1']);
  const lines = await requestLines(sandbox);
  assert.deepEqual(lines.filter((l) => l.startsWith('POST')), [`POST /services/Soap/u/${VERSION}`, 'POST /services/oauth2/token']);
});

test('jsforce follows nextRecordsUrl through every batch of a query', async (t) => {
  const records = [1, 2, 3, 4, 5].map((n) => ({ ExternalId__c: `SUB-${n}`, Quantit__c: n, Statut__c: n % 2 ? 'Active' : '' }));
  const { sandbox, conn } = await signedIn(t, { salesforce: { batchSize: 2, records } });
  const soql = `SELECT Name, Id, ExternalId__c, Quantit__c, Statut__c FROM ${OBJECT}`;

  const all = await conn.query(soql, { autoFetch: true, maxFetch: 100 });
  assert.equal(all.totalSize, 5);
  assert.equal(all.done, true);
  assert.deepEqual(all.records.map((r) => [r.Name, r.ExternalId__c, r.Quantit__c, r.Statut__c]), [
    ['LIC-000001', 'SUB-1', 1, 'Active'],
    ['LIC-000002', 'SUB-2', 2, null],
    ['LIC-000003', 'SUB-3', 3, 'Active'],
    ['LIC-000004', 'SUB-4', 4, null],
    ['LIC-000005', 'SUB-5', 5, 'Active'],
  ]);
  assert.deepEqual(all.records[0].attributes, { type: OBJECT, url: `/services/data/v${VERSION}/sobjects/${OBJECT}/a0Xsb0000000001AAA` });

  // Batch by batch, as queryMore walks them.
  const first = await conn.query(soql);
  assert.equal(first.done, false);
  assert.equal(first.records.length, 2);
  const second = await conn.queryMore(first.nextRecordsUrl);
  assert.deepEqual(second.records.map((r) => r.ExternalId__c), ['SUB-3', 'SUB-4']);
  const last = await conn.queryMore(second.nextRecordsUrl);
  assert.equal(last.done, true);
  assert.deepEqual(last.records.map((r) => r.ExternalId__c), ['SUB-5']);

  const lines = await requestLines(sandbox);
  assert.equal(lines.filter((l) => l === `GET /services/data/v${VERSION}/query`).length, 2);
  assert.equal(lines.filter((l) => l.startsWith(`GET /services/data/v${VERSION}/query/01gsb`)).length, 4);
});

test('jsforce creates, retrieves and updates one record at a time', async (t) => {
  const { sandbox, conn } = await signedIn(t);
  const licences = conn.sobject(OBJECT);

  const created = await licences.create({ ExternalId__c: 'SUB-1', Compte__c: '001sb0000000001AAA', Quantit__c: 8, NCE_Autorenew__c: true, NCE_Date_expiration__c: '2025-06-30T00:00:00Z' });
  assert.deepEqual(created, { id: 'a0Xsb0000000001AAA', success: true, errors: [] });

  const read = await licences.retrieve(created.id);
  assert.deepEqual(read, {
    attributes: { type: OBJECT, url: `/services/data/v${VERSION}/sobjects/${OBJECT}/a0Xsb0000000001AAA` },
    Id: 'a0Xsb0000000001AAA',
    Name: 'LIC-000001',
    ExternalId__c: 'SUB-1',
    Compte__c: '001sb0000000001AAA',
    Quantit__c: 8,
    NCE_Autorenew__c: true,
    NCE_Date_expiration__c: '2025-06-30T00:00:00.000+0000',
  });
  const chosen = await licences.retrieve(created.id, { fields: ['Name', 'Statut__c'] });
  assert.equal(chosen.Name, 'LIC-000001');
  assert.equal(chosen.Statut__c, null);

  const updated = await licences.update({ Id: created.id, Statut__c: 'Suspended', Quantit__c: 9 });
  assert.deepEqual(updated, { id: 'a0Xsb0000000001AAA', success: true, errors: [] });

  await assert.rejects(licences.create({ ExternalId__c: 'SUB-2', Foo__c: 'x' }), {
    errorCode: 'INVALID_FIELD',
    message: `No such column 'Foo__c' on sobject of type ${OBJECT}`,
  });
  await assert.rejects(licences.update({ Id: created.id, Quantit__c: 'nine' }), { errorCode: 'JSON_PARSER_ERROR' });
  await assert.rejects(licences.retrieve('a0Xsb0000000099AAA'), { errorCode: 'NOT_FOUND' });

  assert.deepEqual(await heldRecords(sandbox), [
    {
      Id: 'a0Xsb0000000001AAA',
      Name: 'LIC-000001',
      ExternalId__c: 'SUB-1',
      Compte__c: '001sb0000000001AAA',
      Quantit__c: 9,
      NCE_Autorenew__c: true,
      NCE_Date_expiration__c: '2025-06-30T00:00:00Z',
      Statut__c: 'Suspended',
    },
  ]);
  assert.deepEqual(await requestLines(sandbox), [
    `POST /services/Soap/u/${VERSION}`,
    `POST /services/data/v${VERSION}/sobjects/${OBJECT}`,
    `GET /services/data/v${VERSION}/sobjects/${OBJECT}/a0Xsb0000000001AAA`,
    `GET /services/data/v${VERSION}/sobjects/${OBJECT}/a0Xsb0000000001AAA`,
    `PATCH /services/data/v${VERSION}/sobjects/${OBJECT}/a0Xsb0000000001AAA`,
    `POST /services/data/v${VERSION}/sobjects/${OBJECT}`,
    `PATCH /services/data/v${VERSION}/sobjects/${OBJECT}/a0Xsb0000000001AAA`,
    `GET /services/data/v${VERSION}/sobjects/${OBJECT}/a0Xsb0000000099AAA`,
  ]);
});

test('jsforce writes and reads several records through the sObject Collections', async (t) => {
  const { sandbox, conn } = await signedIn(t);
  const licences = conn.sobject(OBJECT);

  const created = await licences.create([
    { ExternalId__c: 'SUB-1', Quantit__c: 3 },
    { ExternalId__c: 'SUB-2', Name: 'mine' },
    { ExternalId__c: 'SUB-3', Prix_unitaire__c: 10.35 },
  ]);
  assert.deepEqual(created, [
    { id: 'a0Xsb0000000001AAA', success: true, errors: [] },
    {
      success: false,
      errors: [{
        statusCode: 'INVALID_FIELD_FOR_INSERT_UPDATE',
        message: 'Unable to create/update fields: Name. Please check the security settings of this field and verify that it is read/write for your profile or permission set.',
        fields: ['Name'],
      }],
    },
    { id: 'a0Xsb0000000002AAA', success: true, errors: [] },
  ]);

  const ids = ['a0Xsb0000000002AAA', 'a0Xsb0000000077AAA', 'a0Xsb0000000001AAA'];
  const retrieved = await licences.retrieve(ids, { fields: ['Id', 'ExternalId__c', 'Quantit__c'] });
  assert.deepEqual(retrieved, [
    { attributes: { type: OBJECT, url: `/services/data/v${VERSION}/sobjects/${OBJECT}/a0Xsb0000000002AAA` }, Id: 'a0Xsb0000000002AAA', ExternalId__c: 'SUB-3', Quantit__c: null },
    null,
    { attributes: { type: OBJECT, url: `/services/data/v${VERSION}/sobjects/${OBJECT}/a0Xsb0000000001AAA` }, Id: 'a0Xsb0000000001AAA', ExternalId__c: 'SUB-1', Quantit__c: 3 },
  ]);
  // Without fields jsforce asks describe for every field of the object first.
  const described = await licences.retrieve(['a0Xsb0000000001AAA', 'a0Xsb0000000002AAA']);
  assert.equal(described.length, 2);
  assert.equal(described[1].Prix_unitaire__c, 10.35);
  assert.equal(described[1].CreatedDate, null);

  const updated = await licences.update([
    { Id: 'a0Xsb0000000001AAA', Statut__c: 'Active' },
    { Id: 'a0Xsb0000000066AAA', Statut__c: 'Active' },
    { Id: 'a0Xsb0000000002AAA', Quantit__c: 4 },
  ]);
  assert.deepEqual(updated, [
    { id: 'a0Xsb0000000001AAA', success: true, errors: [] },
    { success: false, errors: [{ statusCode: 'ENTITY_IS_DELETED', message: 'entity is deleted', fields: [] }] },
    { id: 'a0Xsb0000000002AAA', success: true, errors: [] },
  ]);

  const rolledBack = await licences.create([{ ExternalId__c: 'SUB-4' }, { ExternalId__c: 'SUB-5', Id: 'a0Xsb0000000001AAA', Name: 'x' }], { allOrNone: true });
  assert.equal(rolledBack[0].success, false);
  assert.equal(rolledBack[0].errors[0].statusCode, 'ALL_OR_NONE_OPERATION_ROLLED_BACK');
  assert.equal(rolledBack[1].errors[0].statusCode, 'INVALID_FIELD_FOR_INSERT_UPDATE');
  await assert.rejects(licences.create([{ ExternalId__c: 'SUB-6' }, { Foo__c: 1 }]), { errorCode: 'INVALID_FIELD' });

  assert.deepEqual(await heldRecords(sandbox), [
    { Id: 'a0Xsb0000000001AAA', Name: 'LIC-000001', ExternalId__c: 'SUB-1', Quantit__c: 3, Statut__c: 'Active' },
    { Id: 'a0Xsb0000000002AAA', Name: 'LIC-000002', ExternalId__c: 'SUB-3', Prix_unitaire__c: 10.35, Quantit__c: 4 },
  ]);
  const lines = await requestLines(sandbox);
  assert.deepEqual(lines.slice(1), [
    `POST /services/data/v${VERSION}/composite/sobjects`,
    `POST /services/data/v${VERSION}/composite/sobjects/${OBJECT}`,
    `GET /services/data/v${VERSION}/sobjects/${OBJECT}/describe`,
    `POST /services/data/v${VERSION}/composite/sobjects/${OBJECT}`,
    `PATCH /services/data/v${VERSION}/composite/sobjects`,
    `POST /services/data/v${VERSION}/composite/sobjects`,
    `POST /services/data/v${VERSION}/composite/sobjects`,
  ]);
});

test('an item fault refuses one record of a jsforce collection write among accepted ones', async (t) => {
  const itemFaults = [{ operation: 'update', externalId: 'SUB-2', statusCode: 'FIELD_CUSTOM_VALIDATION_EXCEPTION', message: 'Quantité refusée', fields: ['Quantit__c'] }];
  const records = [{ ExternalId__c: 'SUB-1' }, { ExternalId__c: 'SUB-2' }];
  const { sandbox, conn } = await signedIn(t, { salesforce: { records, itemFaults } });

  const updated = await conn.sobject(OBJECT).update([
    { Id: 'a0Xsb0000000001AAA', Quantit__c: 5 },
    { Id: 'a0Xsb0000000002AAA', Quantit__c: 5 },
  ]);
  assert.deepEqual(updated, [
    { id: 'a0Xsb0000000001AAA', success: true, errors: [] },
    { success: false, errors: [{ statusCode: 'FIELD_CUSTOM_VALIDATION_EXCEPTION', message: 'Quantité refusée', fields: ['Quantit__c'] }] },
  ]);
  assert.deepEqual((await heldRecords(sandbox)).map((r) => r.Quantit__c), [5, undefined]);
});

// Every REST answer reports the org's daily API allocation in Sforce-Limit-Info, which jsforce
// reads into limitInfo; a spent allocation is refused with REQUEST_LIMIT_EXCEEDED.
test('jsforce reads the API usage of every answer, and the refusal of a spent allocation', async (t) => {
  const { conn } = await signedIn(t, { salesforce: { apiUsed: 41, apiMax: 15000 } });
  await conn.query(`SELECT Id FROM ${OBJECT}`);
  assert.deepEqual(conn.limitInfo.apiUsage, { used: 42, limit: 15000 });

  const spent = await signedIn(t, { salesforce: { apiUsed: 15000, apiMax: 15000 } });
  await assert.rejects(spent.conn.query(`SELECT Id FROM ${OBJECT}`), (error) => {
    assert.equal(error.errorCode, 'REQUEST_LIMIT_EXCEEDED');
    assert.match(error.message, /TotalRequests Limit exceeded/);
    return true;
  });
});
